#!/usr/bin/env python3
"""Every program the scripts, the tests and the build start is installed by
scripts/setup.sh, so the README's commands run on a fresh Debian 12.

TOOLS names each such program with the Debian package setup.sh installs it
from. The test checks that
  - each of those packages is in setup.sh's PACKAGES (or is one that every
    Debian has: priority "required");
  - where the program is installed here, it comes from that package (or from
    one the package depends on), so the table cannot name the wrong one;
  - every word of the shell scripts (outside comments) that is a program
    here, and not one of a package every Debian has, is in TOOLS: a script
    that starts a new tool fails this test until the table and setup.sh
    know it.

  setup_tools_test.py SOURCE_FOLDER
"""
import os
import re
import subprocess
import sys
import unittest
from functools import lru_cache
from pathlib import Path

SOURCE = Path(sys.argv.pop(1) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])

# Program: the Debian package that has it. Beside what the shell scripts
# start: what the test programs start (ip, dbus-daemon), the build and
# cpack (file for the libraries' dependencies, dpkg-shlibdeps, gzip) and
# the Python tests (openssl).
TOOLS = {
    "appstreamcli": "appstream",
    "cc": "build-essential",
    "clang": "clang",
    "clang++": "clang",
    "cmake": "cmake",
    "convert": "imagemagick",
    "cpack": "cmake",
    "ctest": "cmake",
    "curl": "curl",
    "dbus-daemon": "dbus",
    "dbus-run-session": "dbus",
    "desktop-file-validate": "desktop-file-utils",
    "dpkg-shlibdeps": "dpkg-dev",
    "file": "file",
    "g++": "g++",
    "import": "imagemagick",
    "ip": "iproute2",
    "tc": "iproute2",
    "lintian": "lintian",
    "make": "build-essential",
    "openbox": "openbox",
    "openssl": "openssl",
    "pgrep": "procps",
    "pkg-config": "pkg-config",
    "python3": "python3",
    "strip": "build-essential",
    "xauth": "xauth",
    "xdotool": "xdotool",
    "xprop": "x11-utils",
    "Xvfb": "xvfb",
    "xwininfo": "x11-utils",
}

# Programs a script uses only when the machine has them (the self-update
# on a user's machine), and words of the scripts that are not programs
# they start although a program of that name may exist.
OPTIONAL = {"notify-send", "xdg-open"}
NOT_PROGRAMS = {
    "kill",  # the shell's own
    "update", "kelvo", "kelvo-peer",  # the project's programs
    # words of texts and arguments
    "as", "bridge", "display", "look", "route", "size", "w", "who", "see", "print", "edit", "compose", "view",
}

SYSTEM_PATH = ["/usr/sbin", "/usr/bin", "/sbin", "/bin"]


def setup_packages():
    text = (SOURCE / "scripts/setup.sh").read_text()
    match = re.search(r'^PACKAGES="([^"]*)"', text, re.M)
    assert match, "no PACKAGES list in scripts/setup.sh"
    return set(match.group(1).split())


def shell_scripts():
    found = set()
    for pattern in ("scripts/*.sh", "tests/**/*.sh", "update/**/*.sh"):
        found.update(SOURCE.glob(pattern))
    return sorted(found)


def without_comment(line):
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i]
    return line


@lru_cache(maxsize=None)
def program_path(name):
    for folder in SYSTEM_PATH:
        path = os.path.join(folder, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


def dpkg_query(*args):
    return subprocess.run(["dpkg-query", *args], capture_output=True, text=True).stdout


def owners(paths):
    """The package that has each file (or the file a link leads to), in one
    query: {path: package}."""
    names = {}
    for path in paths:
        names[path] = [path, os.path.realpath(path)]
        # Merged /usr: dpkg may know the file under /bin or /sbin.
        names[path] += [p[4:] for p in names[path] if p.startswith("/usr/")]
    known = {}
    for line in dpkg_query("-S", *{n for candidates in names.values() for n in candidates}).splitlines():
        if line.startswith("diversion ") or ": " not in line:
            continue
        package, file = line.split(": ", 1)
        known[file] = package.split(",")[0].split(":")[0].strip()
    return {path: next((known[n] for n in candidates if n in known), None) for path, candidates in names.items()}


@lru_cache(maxsize=None)
def installed():
    """{package: (priority, the packages it depends on)} of every installed package."""
    table = {}
    for line in dpkg_query("-W", "-f=${Package}\t${Priority}\t${Depends}, ${Pre-Depends}\n").splitlines():
        package, priority, depends = (line.split("\t") + ["", ""])[:3]
        names = {a.strip().split(" ")[0].split(":")[0] for a in re.split(r"[,|]", depends)}
        table[package] = (priority, names - {""})
    return table


def depends_closure(package, depth=3):
    """The package and what it depends on, a few levels down."""
    seen, level = {package}, {package}
    for _ in range(depth):
        level = {d for p in level for d in installed().get(p, ("", set()))[1]} - seen
        seen |= level
    return seen


class SetupInstallsTools(unittest.TestCase):
    def test_every_package_of_the_table_is_installed_by_setup(self):
        packages = setup_packages()
        missing = {tool: package for tool, package in TOOLS.items() if package not in packages}
        self.assertEqual(missing, {}, "add these packages to PACKAGES in scripts/setup.sh")

    def test_each_tool_comes_from_the_package_the_table_names(self):
        wrong = {}
        paths = {tool: program_path(tool) for tool in TOOLS}
        has_file = owners([p for p in paths.values() if p])
        for tool, package in TOOLS.items():
            if paths[tool] is None:
                continue  # not installed here: the first test covers it
            has, path = has_file[paths[tool]], paths[tool]
            if has is not None and has not in depends_closure(package):
                wrong[tool] = f"{path} is in {has}, not in {package} or what it depends on"
        self.assertEqual(wrong, {})

    def test_every_program_the_scripts_start_is_in_the_table(self):
        seen = {}
        for script in shell_scripts():
            text = script.read_text(errors="replace")
            # setup.sh's list names packages, not programs.
            text = re.sub(r'^PACKAGES="[^"]*"', "", text, flags=re.M)
            functions = set(re.findall(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(\)", text, re.M))
            for number, line in enumerate(text.splitlines(), 1):
                for word in re.findall(r"(?<![\w$./-])[A-Za-z][A-Za-z0-9_+.-]*", without_comment(line)):
                    if word in TOOLS or word in OPTIONAL or word in NOT_PROGRAMS or word in functions:
                        continue
                    path = program_path(word)
                    if path is not None:
                        seen.setdefault(path, (word, f"{script.relative_to(SOURCE)}:{number}"))
        packages = owners(list(seen))
        unknown = {word: f"{where} ({packages[path]})" for path, (word, where) in seen.items()
                   if packages[path] is not None and installed()[packages[path]][0] != "required"}
        self.assertEqual(unknown, {}, "programs the scripts start that TOOLS lacks: "
                         "add each with its package here and in scripts/setup.sh")


if __name__ == "__main__":
    unittest.main()
