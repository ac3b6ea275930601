"""pellora-cmd explains itself: its usage, the commands and keys it lists, and its exit codes.

    python3 pellora_cmd_test.py PELLORA_CMD COMMAND_TABLE_SOURCE
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CMD = TABLE_SOURCE = ""
USAGE = "usage: pellora-cmd [--threads N] COMMAND ['JSON-ARGS']"


def run(*args):
    return subprocess.run([CMD, *args], capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)


def listed_commands(help_text):
    """name -> [(key, optional)] from the usage's command lines ("  name  {"key": text, "opt"?: number})."""
    commands = {}
    for name, keys in re.findall(r"^  ([a-z_]+) +\{(.*)\}$", help_text, re.M):
        commands[name] = [(key, mark == "?") for key, mark in re.findall(r'"(\w+)"(\??):', keys)]
    return commands


class UsageTest(unittest.TestCase):
    def test_exit_codes_and_streams(self):
        # argv, exit code, the stream that must hold the fragments, fragments; the other stream stays empty.
        cases = [
            ([], 2, "stderr", ["pellora-cmd: no command given", USAGE, "scan "]),
            (["--help"], 0, "stdout", [USAGE, "Example:"]),
            (["-h"], 0, "stdout", [USAGE]),
            (["--threads", "2", "--help"], 0, "stdout", [USAGE]),
            (["nosuch"], 2, "stderr", ["pellora-cmd: no command named nosuch", USAGE, "find_duplicates "]),
            (["Scan", "{}"], 2, "stderr", ["no command named Scan"]),
            (["scan", "{"], 2, "stderr", ["JSON-ARGS is not valid JSON", USAGE]),
            (["scan", "{}", "extra"], 2, "stderr", ["too many arguments", USAGE]),
            (["--verbose", "scan"], 2, "stderr", ["unknown option --verbose", USAGE]),
            (["--threads"], 2, "stderr", ["--threads needs a number"]),
            (["--threads", "0", "scan"], 2, "stderr", ["--threads needs a number above 0"]),
            (["--threads", "-1", "scan"], 2, "stderr", ["--threads needs a number above 0"]),
            (["--threads", "2x", "scan"], 2, "stderr", ["--threads needs a number above 0"]),
            # A known command with its keys missing is the command's own error, not a usage error.
            (["scan"], 1, "stdout", ["err invalid args `path` for command `scan`"]),
        ]
        for argv, code, stream, fragments in cases:
            with self.subTest(argv=argv):
                done = run(*argv)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                text, other = (done.stdout, done.stderr) if stream == "stdout" else (done.stderr, done.stdout)
                for fragment in fragments:
                    self.assertIn(fragment, text)
                self.assertEqual(other, "")

    def test_help_lists_every_command_with_the_keys_it_reads(self):
        help_text = run("--help").stdout
        commands = listed_commands(help_text)
        self.assertEqual(commands["scan"], [("path", False)])
        self.assertEqual(commands["find_duplicates"], [("path", False), ("minSize", True)])
        self.assertEqual(commands["delete_to_trash"], [("paths", False)])
        self.assertIn('"paths": [text, ...]', help_text)
        self.assertEqual(commands["cancel_scan"], [])
        # Each listed command that has a required key is a real command, and with no arguments it
        # asks for exactly the first key listed (commands without one would act: not run here).
        for name, keys in commands.items():
            required = [key for key, optional in keys if not optional]
            if not required:
                continue
            with self.subTest(command=name):
                done = run(name, "{}")
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(f"err invalid args `{required[0]}` for command `{name}`", done.stdout)
        # Every row of the command table is listed, in the table's order.
        with open(TABLE_SOURCE, encoding="utf-8") as f:
            rows = re.findall(r'^\s*\{"([a-z_]+)",', f.read(), re.M)
        self.assertGreater(len(rows), 10)
        self.assertEqual(list(commands), rows)

    def test_the_example_runs(self):
        help_text = run("--help").stdout
        example = re.search(r"^  pellora-cmd scan '(.*)'$", help_text, re.M)
        self.assertIsNotNone(example, help_text)
        self.assertEqual(json.loads(example.group(1)).keys(), {"path"})
        tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tree, True)
        os.makedirs(os.path.join(tree, "Documents"))
        with open(os.path.join(tree, "Documents", "a.txt"), "wb") as f:
            f.write(b"x" * 5000)
        done = run("--threads", "2", "scan", json.dumps({"path": tree}))
        self.assertEqual(done.returncode, 0, done.stderr)
        last = done.stdout.splitlines()[-1]
        self.assertTrue(last.startswith("ok "), last[:200])
        self.assertEqual(json.loads(last[3:])["root"]["path"], tree)


if __name__ == "__main__":
    CMD, TABLE_SOURCE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
