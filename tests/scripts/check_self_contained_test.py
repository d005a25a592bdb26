#!/usr/bin/env python3
"""scripts/check-self-contained on a small scratch tree of its own (a git checkout with a compile
database of two source files): the tree passes, a shared GL header included after each device's
GL header too; and each fault planted in it fails the check, naming the file: a source that uses
what it does not include, a header that compiles only after what its includer included first, and
a shared GL header that compiles only after one device's GL header."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-self-contained")
# A shared header of both OpenGL ES devices, which the check compiles after each device's GL header.
SHARED_GL_HEADER = "Runtime/GfxDevice/glescommon/RenderTargetGLES.h"

TREE = {
    "Runtime/Sizes.h": "#pragma once\n#include <cstddef>\ninline size_t Twice(size_t n) { return 2 * n; }\n",
    "Runtime/Sizes.cpp": '#include "Runtime/Sizes.h"\n#include <vector>\n'
                         'size_t Count(const std::vector<int>& v) { return Twice(v.size()); }\n',
    SHARED_GL_HEADER: "#pragma once\ninline unsigned RGBA() { return GL_RGBA; }\n",
    "Runtime/GfxDevice/Device.cpp": '#include <GLES2/gl2.h>\n#include "' + SHARED_GL_HEADER + '"\n'
                                    "unsigned Format() { return RGBA(); }\n",
}
SOURCES = ["Runtime/Sizes.cpp", "Runtime/GfxDevice/Device.cpp"]


class CheckSelfContained(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="check-self-contained-")
        self.write(TREE)
        build = os.path.join(self.scratch, "build")
        os.makedirs(build)
        database = [{"directory": build, "file": os.path.join(self.scratch, source),
                     "command": f"/usr/bin/c++ -I{self.scratch} -std=c++20 -Wall -Wextra -Werror "
                                f"-o {source}.o -c {os.path.join(self.scratch, source)}"} for source in SOURCES]
        with open(os.path.join(build, "compile_commands.json"), "w") as out:
            json.dump(database, out)
        subprocess.run(["git", "init", "-q", self.scratch], check=True)
        subprocess.run(["git", "-C", self.scratch, "add", "-A"], check=True)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def write(self, files):
        for path, text in files.items():
            absolute = os.path.join(self.scratch, path)
            os.makedirs(os.path.dirname(absolute), exist_ok=True)
            with open(absolute, "w") as out:
                out.write(text)

    def run_check(self):
        # Straight to the compiler: the test leaves no entries in the user's compiler cache.
        done = subprocess.run([sys.executable, CHECK, os.path.join(self.scratch, "build"), "-j", "2", "--root",
                               self.scratch], capture_output=True, text=True, timeout=120,
                              env=dict(os.environ, CCACHE_DISABLE="1"))
        return done.returncode, done.stdout + done.stderr

    def test_the_tree_passes_its_shared_gl_header_after_each_device(self):
        status, output = self.run_check()
        self.assertEqual(0, status, output)
        self.assertIn("5 of 5 compile on their own (2 source compiles, 3 header compiles)", output)

    def test_each_planted_fault_fails_naming_its_file(self):
        cases = [
            ("a source using what it does not include", {"Runtime/Sizes.cpp": TREE["Runtime/Sizes.cpp"].replace(
                "#include <vector>\n", "")}, ["Runtime/Sizes.cpp does not compile"]),
            ("a header leaning on its includer's includes",
             {"Runtime/Sizes.h": TREE["Runtime/Sizes.h"].replace("#include <cstddef>\n", ""),
              "Runtime/Sizes.cpp": "#include <cstddef>\n" + TREE["Runtime/Sizes.cpp"]},
             ["Runtime/Sizes.h does not compile"]),
            ("a shared GL header of one device only",
             {SHARED_GL_HEADER: "#pragma once\ninline unsigned Shader() { return GL_FRAGMENT_SHADER; }\n",
              "Runtime/GfxDevice/Device.cpp": TREE["Runtime/GfxDevice/Device.cpp"].replace("RGBA()", "Shader()")},
             [SHARED_GL_HEADER + " (after the es11 GL headers) does not compile"]),
        ]
        for name, plants, failing in cases:
            with self.subTest(name):
                self.write(plants)
                try:
                    status, output = self.run_check()
                finally:
                    self.write({path: TREE[path] for path in plants})
                self.assertEqual(1, status, output)
                for line in failing:
                    self.assertIn(line, output)
                self.assertIn("4 of 5 compile on their own", output)


if __name__ == "__main__":
    unittest.main()
