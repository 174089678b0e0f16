"""The commands of the documents work as a reader types them: the ```sh blocks of each docs/*.md page run, in order,
in one shell, from a folder that holds `examples/` and `build/release/` as the top folder of a clone does, with a PATH
that does not hold the command until the page puts it there. A line ending in `# fails` must exit non-zero (pages
show refusals too), and every warning a command prints is shown on its page.
"""

import os
import re
import shlex
import subprocess

import pytest

from conftest import BUILD_DIR, COMMAND, ROOT

DOCS = sorted((ROOT / "docs").glob("*.md"))
BLOCK = re.compile(r"```sh\n(.*?)```", re.S)


def page_commands(page):
    commands = []
    for block in BLOCK.findall(page.read_text(encoding="utf-8")):
        for line in block.replace("\\\n", " ").splitlines():
            if line.strip() and not line.lstrip().startswith("#"):
                commands.append(line.strip())
    return commands


def reader_path():
    """The reader's PATH before a page's first line: the system's, whose python3 has GDAL's bindings, without any
    folder that holds a mondrabex."""
    folders = ["/usr/bin", *os.environ["PATH"].split(os.pathsep)]
    return os.pathsep.join(d for d in folders if not os.path.exists(os.path.join(d, "mondrabex")))


def script(commands, log):
    """One shell script of the commands; each one's standard error goes to the log too, and the first that ends
    otherwise than the page says stops the script, named."""
    lines = []
    for number, command in enumerate(commands):
        must_fail = command.endswith("# fails")
        check = "-eq 0" if must_fail else "-ne 0"
        lines.append(f"{command} 2> >(tee -a {shlex.quote(str(log))} >&2)")
        lines.append(f"if [ $? {check} ]; then echo 'command {number} ended otherwise than the page says' >&2; "
                     "exit 1; fi")
    return "\n".join(lines)


@pytest.mark.parametrize("page", [p for p in DOCS if page_commands(p)], ids=lambda p: p.name)
def test_page_commands_run(page, tmp_path):
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    (tmp_path / "build").mkdir()
    (tmp_path / "build" / "release").symlink_to(BUILD_DIR.resolve())
    env = dict(os.environ, PATH=reader_path())
    commands = page_commands(page)
    log = tmp_path.parent / f"{tmp_path.name}.stderr"
    run = subprocess.run(["bash", "-c", script(commands, log)], cwd=tmp_path, env=env, capture_output=True, text=True,
                         timeout=900)
    failed = re.search(r"command (\d+) ended otherwise", run.stderr)
    assert run.returncode == 0, (f"{page.name}: {commands[int(failed[1])] if failed else ''}\n{run.stdout}\n"
                                 f"{run.stderr}")
    text = page.read_text(encoding="utf-8")
    warnings = [line for line in log.read_text().splitlines() if line.startswith("warning: ")] if log.exists() else []
    for warning in warnings:
        assert warning in text, f"{page.name} does not show what a command prints: {warning}"


def test_a_page_without_the_command_on_the_path_fails(tmp_path):
    """The check above is no formality: without the page's PATH line, its first command is not found."""
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    commands = [c for c in page_commands(ROOT / "docs" / "copy.md") if not c.startswith("export PATH")]
    run = subprocess.run(["bash", "-c", script(commands[:1], tmp_path / "log")], cwd=tmp_path,
                         env=dict(os.environ, PATH=reader_path()), capture_output=True, text=True)
    assert run.returncode != 0 and "mondrabex: command not found" in run.stderr, run.stderr
