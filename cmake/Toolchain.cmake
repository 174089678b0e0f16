# Compiler settings shared by every target.

find_program(MBX_CCACHE ccache)
if(MBX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${MBX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${MBX_CCACHE})
endif()

find_program(MBX_MOLD mold)
if(MBX_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Results must not depend on whether the compiler fuses a multiply and an add.
add_compile_options(-ffp-contract=off)

set(MBX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
                 -Wimplicit-fallthrough -Wno-missing-field-initializers)
if(MBX_WERROR)
  list(APPEND MBX_WARNINGS -Werror)
endif()

if(MBX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing needs coverage from the libraries under test, not only from the target's own file.
if(MBX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
