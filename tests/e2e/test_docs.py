"""The commands of the documents work: every ```sh block of docs/*.md runs, in order, in a fresh folder of its page.

A block's lines are run by bash with `mondrabex` on the PATH and `examples/` beside them, so a page shows exactly
what a reader types. A line ending in `# fails` must exit non-zero (pages show refusals too).
"""

import os
import re
import subprocess

import pytest

from conftest import COMMAND, ROOT

DOCS = sorted((ROOT / "docs").glob("*.md"))
BLOCK = re.compile(r"```sh\n(.*?)```", re.S)


def page_commands(page):
    commands = []
    for block in BLOCK.findall(page.read_text(encoding="utf-8")):
        for line in block.replace("\\\n", " ").splitlines():
            if line.strip() and not line.lstrip().startswith("#"):
                commands.append(line.strip())
    return commands


@pytest.mark.parametrize("page", [p for p in DOCS if page_commands(p)], ids=lambda p: p.name)
def test_page_commands_run(page, tmp_path):
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    # The system's python3 is the one with GDAL's bindings, which the example scripts use.
    env = dict(os.environ, PATH=os.pathsep.join([str(COMMAND.parent.resolve()), "/usr/bin", os.environ["PATH"]]))
    for command in page_commands(page):
        must_fail = command.endswith("# fails")
        run = subprocess.run(["bash", "-c", command], cwd=tmp_path, env=env, capture_output=True, text=True,
                             timeout=600)
        if must_fail:
            assert run.returncode != 0, f"{page.name}: expected a refusal: {command}\n{run.stdout}"
        else:
            assert run.returncode == 0, f"{page.name}: {command}\n{run.stdout}\n{run.stderr}"
