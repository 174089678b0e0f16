"""Checks new DGN drawings with the checkers' independent V8 decoder: the sample that the dump tool writes, from the
built-in 2D and 3D seeds and from a real drawing as the seed, holds the coordinates written, in master units.
Usage: check_export.py DUMP_TOOL SHARED_DIR SCRATCH_DIR"""

import math
import pathlib
import subprocess
import sys

EXPECTED = [
    [(1250.5, 830.25), (1250.5, 830.25)],  # a point: a line whose ends coincide
    [(1000, 800), (1100, 850.5)],
    [(1000, 900), (1010, 905), (1030, 902), (1055, 930)],
    [(1200, 1200), (1200, 1300), (1300, 1300), (1200, 1200)],
]


def main():
    tool, shared, scratch = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    if not (shared / "checkers" / "dgn8.py").exists():
        print(f"SKIP: the V8 checker is not available in {shared / 'checkers'}")
        return 0
    sys.path.insert(0, str(shared / "checkers"))
    import dgn8

    seeds = [("2d", []), ("3d", ["--3d"])]
    real = shared / "drawings" / "dgn8" / "dsisnero_drawing_no_block.dgn"
    if real.exists():
        seeds.append(("real", [str(real)]))
    failures = []
    for name, extra in seeds:
        out = scratch / f"mbx_cad_dgn_export_{name}.dgn"
        subprocess.run([tool, "--write", str(out), *extra], check=True)
        found = []
        for model in dgn8.read_models(out):
            found += [model.vertices(r) for r in model.records if model.vertices(r) is not None]
        out.unlink()
        # The sample comes last, after whatever the seed held.
        ours = found[-len(EXPECTED):]
        for expected, got in zip(EXPECTED, ours):
            same = len(expected) == len(got) and all(
                math.isclose(a, b, abs_tol=1e-6) for p, q in zip(expected, got) for a, b in zip(p, q))
            if not same:
                failures.append(f"{name}: expected {expected}, read {got}")
        if len(ours) != len(EXPECTED):
            failures.append(f"{name}: {len(ours)} elements read")
    for failure in failures:
        print(failure)
    print(f"checked {len(seeds)} seeds, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
