/*
 * Maps a group code to the kind of value it carries, through a chain of inclusive ranges. No two
 * ranges overlap, so the order of the tests does not affect the result; a new range must keep it
 * that way or be placed with care.
 */
#include "kit/model/tag.h"

namespace mbx::kit {

TagType TagTypeOf(int code) {
  if (code >= 0 && code <= 9) return TagType::Text;
  if (code >= 10 && code <= 59) return TagType::Real;
  if (code >= 60 && code <= 79) return TagType::Int16;
  if (code >= 90 && code <= 99) return TagType::Int32;
  if (code == 105) return TagType::Handle;
  if (code >= 110 && code <= 149) return TagType::Real;
  if (code >= 160 && code <= 169) return TagType::Int64;
  if (code >= 170 && code <= 179) return TagType::Int16;
  if (code >= 210 && code <= 239) return TagType::Real;
  if (code >= 270 && code <= 289) return TagType::Int16;
  if (code >= 290 && code <= 299) return TagType::Bool;
  if (code >= 310 && code <= 319) return TagType::Binary;
  if (code >= 320 && code <= 369) return TagType::Handle;
  if (code >= 370 && code <= 389) return TagType::Int16;
  if (code >= 390 && code <= 399) return TagType::Handle;
  if (code >= 400 && code <= 409) return TagType::Int16;
  if (code >= 420 && code <= 429) return TagType::Int32;
  if (code >= 440 && code <= 459) return TagType::Int32;
  if (code >= 460 && code <= 469) return TagType::Real;
  if (code >= 480 && code <= 481) return TagType::Handle;
  if (code == 1004) return TagType::Binary;
  if (code >= 1010 && code <= 1059) return TagType::Real;
  if (code >= 1060 && code <= 1070) return TagType::Int16;
  if (code == 1071) return TagType::Int32;
  // Codes in no range end here as text: negative ones, gaps such as 100 to 104, and 1000 to 1003.
  // No branch yields Int8.
  return TagType::Text;
}

}  // namespace mbx::kit
