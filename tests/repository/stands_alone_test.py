"""A clone stands alone: no tracked file (the README and the docs, the scripts of the build, the
tests, the benchmarks and CI, the sources) names a path outside the repository.

Flagged:
- a relative path whose ".." steps climb above the repository root, counted from the file's own
  folder (as its links and a script's "$here/.." paths are) and, in a Markdown code block, from the
  folder an earlier "cd DIR" of the block went to;
- an absolute path into a top-level folder of this machine that is not one every Linux system has
  (/usr, /tmp, /home, ...): the place one machine keeps things, which a clone elsewhere lacks;
- an absolute path beside the repository, in the folder that holds it.
Absolute paths into folders that do not exist here (the routes of a web server, say) pass.

    python3 stands_alone_test.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import unittest

ROOT = ""
SELF = "tests/repository/stands_alone_test.py"

# The top-level folders of the file system hierarchy every Linux system has; paths below them are the
# system's, or a user's folder given as an example.
SYSTEM_TOPS = {"bin", "boot", "dev", "etc", "home", "lib", "lib32", "lib64", "libx32", "media", "mnt", "opt",
               "proc", "root", "run", "sbin", "srv", "sys", "tmp", "usr", "var"}

# Where a path may start: the start of a line or after a space, quote, bracket, pipe, separator,
# assignment or default ("${1:-/x}"). Inside a word ("$here/..", "https://host/x", "s/a/b/",
# "</div>") nothing starts.
START = r"(?:^|(?<=[\s'\"`(\[{|&;,:=-]))"
ABSOLUTE = re.compile(START + r"/([A-Za-z0-9_.+-]+)[^\s'\"`)\]}|;,]*")
# A run of ".." steps followed by a name: "../shared/x", "$here/../../shared", "${dir}/../x".
CLIMB = re.compile(r"(?:^|(?<=[^\w.]))((?:\.\./)+)(?=[\w$.{-])")
CD = re.compile(r"(?:^|[\s(;&|])cd\s+([\w.-][\w./-]*)")


def tracked_files():
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], check=True, capture_output=True).stdout
    return [n.decode() for n in listed.split(b"\0") if n]


def machine_tops():
    """Top-level folders of this machine that not every system has (where this one keeps things)."""
    return {e for e in os.listdir("/") if os.path.isdir("/" + e)} - SYSTEM_TOPS


def neighbourhood(root):
    """The folder holding the repository and the repository's name in it, or None where that folder
    is "/" or one every system has (a clone in /tmp or /home): paths there are the system's or a
    user's example, not this machine's neighbours of the clone."""
    holder, name = os.path.split(root)
    if holder == "/" or (holder.count("/") == 1 and holder[1:] in SYSTEM_TOPS):
        return None
    return holder, name


def steps_down(folder):
    """How many folders deeper "cd folder" goes (negative when it climbs)."""
    parts = [p for p in folder.split("/") if p not in ("", ".")]
    return sum(-1 if p == ".." else 1 for p in parts)


def outside_paths(relative_name, text, foreign_tops, beside=None):
    """(line number, path) for every path in text that leaves the repository.

    foreign_tops: this machine's own top-level folders; beside: the folder holding the repository
    and the repository's own name in it, as ("/a/b", "repo")."""
    found = []
    depth = relative_name.count("/")
    markdown = relative_name.endswith(".md")
    fenced, cd_depth = False, 0
    for number, line in enumerate(text.splitlines(), 1):
        if markdown:
            if line.lstrip().startswith("```"):
                fenced, cd_depth = not fenced, 0
                continue
            if not (fenced or line.startswith(("    ", "\t"))):
                cd_depth = 0
            else:
                for m in CD.finditer(line):
                    cd_depth += steps_down(m.group(1))
        for m in ABSOLUTE.finditer(line):
            path = m.group(0).rstrip(".")
            if m.group(1) in foreign_tops:
                found.append((number, path))
            elif beside and path.startswith(beside[0] + "/") and not path.startswith(os.path.join(*beside) + "/"):
                found.append((number, path))
        for m in CLIMB.finditer(line):
            if m.group(1).count("../") > depth + max(cd_depth, 0):
                found.append((number, re.split(r"[\s'\"`)\]}]", line[m.start(1):])[0].rstrip(".")))
    return found


class FindsOutsidePathsTest(unittest.TestCase):
    """The rule itself, on lines like the ones it guards against and the ones it must let through."""

    def test_cases(self):
        tops = {"work"}
        beside = ("/home/me/src", "pellora")
        cases = [
            ("README.md", "See `../shared/DESIGN.md` for the layout.", ["../shared/DESIGN.md"]),
            ("README.md", "bash bench/scan_bench.sh   # defaults /work/bench-data.", ["/work/bench-data"]),
            ("bench/tree.sh", 'gen=$(cd "$(dirname "$0")" && pwd)/../../shared/bench/gen_tree.py',
             ["../../shared/bench/gen_tree.py"]),
            ("bench/x.sh", "data=${1:-/work/data}", ["/work/data"]),
            ("bench/x.sh", "ls /home/me/src/shared /home/me/src/pellora/bench", ["/home/me/src/shared"]),
            ("README.md", "cd web && npm ci && npm test", []),
            ("README.md", "pellora-cmd scan '{\"path\": \"/home/me/Documents\"}'", []),
            ("README.md", "See https://example.org/docs/x and pellora://localhost/index.html", []),
            ("README.md", "The server answers `/api/public/ping` and `/dl/disk/latest.json`.", []),
            ("bench/scan_bench.sh", "build=${2:-$here/../build/release}", []),
            ("tests/e2e/update_build.sh", 'cd "$(dirname "$0")/../.."', []),
            ("bench/x.sh", "cmd 2>/dev/null | sed 's/^ok //' > /tmp/out; PATH=/usr/bin:/bin", []),
            ("x/CMakeLists.txt", 'set(page "<html><title>x</title></html>")', []),
            ("docs/testing.md", "Details are in [the benchmarks](../bench/README.md).", []),
            ("docs/testing.md", "Details are in [the notes](../../shared/notes.md).", ["../../shared/notes.md"]),
        ]
        for name, line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual([p for _, p in outside_paths(name, line, tops, beside)], expected)

    def test_a_clone_in_a_system_folder_has_no_neighbours(self):
        for root, expected in [("/home/me/src/pellora", ("/home/me/src", "pellora")),
                               ("/work/main", ("/work", "main")),
                               ("/tmp/x", None), ("/home/pellora", None), ("/pellora", None)]:
            with self.subTest(root=root):
                self.assertEqual(neighbourhood(root), expected)

    def test_a_code_block_climbs_from_where_it_went(self):
        text = ("Build the page:\n\n    cd web && npm ci\n    npm run build   # into ../dist\n\n"
                "Then ../dist is outside.\n\n```\ncd web\nls ../../elsewhere\n```\n")
        self.assertEqual(outside_paths("README.md", text, set()),
                         [(6, "../dist"), (10, "../../elsewhere")])


class RepositoryTest(unittest.TestCase):
    maxDiff = None

    def test_nothing_names_a_path_outside_the_repository(self):
        files = tracked_files()
        self.assertIn("README.md", files)
        self.assertTrue(any(f.startswith("bench/") and f.endswith(".sh") for f in files), files)
        root = os.path.realpath(ROOT)
        beside = neighbourhood(root)
        tops = machine_tops()
        problems = []
        for name in files:
            if name == SELF:
                continue  # its table of cases names such paths on purpose
            try:
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    text = f.read()
            except (UnicodeDecodeError, FileNotFoundError):
                continue  # binary, or removed in the work tree
            problems += [f"{name}:{number}: {path}" for number, path in outside_paths(name, text, tops, beside)]
        self.assertEqual(problems, [], "paths outside the repository:\n" + "\n".join(problems))


if __name__ == "__main__":
    ROOT = sys.argv.pop(1)
    unittest.main()
