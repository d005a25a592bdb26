#!/usr/bin/env python3
"""scripts/check-layers on a scratch copy of the tree's sources and CMake files: the copy passes as
the tree does, and each fault planted in it (an include that climbs in each form the compiler
accepts, a library link that climbs) fails the check, naming the file, line and what climbs;
includes that do not climb pass."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-layers")
SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inl", ".mm")

# An engine file and a test file of the engine, both present in the tree.
ENGINE_FILE = "Runtime/Misc/PlayerLoop.cpp"
ENGINE_CMAKE = "Runtime/Misc/CMakeLists.txt"
TEST_FILE = "tests/Runtime/Misc/TextureServicesTests.cpp"


def copy_inputs(destination):
    """Every file the check reads (sources and CMakeLists.txt), outside the build folders."""
    for directory, subdirectories, files in os.walk(ROOT):
        relative = os.path.relpath(directory, ROOT)
        if relative == ".":
            subdirectories[:] = [d for d in subdirectories if d != ".git" and not d.startswith("build")]
        for name in files:
            if name.endswith(SUFFIXES) or name == "CMakeLists.txt":
                target = os.path.join(destination, relative, name)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(os.path.join(directory, name), target)


class CheckLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="check-layers-")
        copy_inputs(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def run_check(self):
        result = subprocess.run([sys.executable, CHECK, self.scratch], capture_output=True, text=True, timeout=120)
        return result.returncode, result.stderr

    def planted(self, plants):
        """Runs the check with each (path, text) of plants appended to its file in the copy, then puts
        the files back."""
        originals = {}
        try:
            for path, text in plants:
                absolute = os.path.join(self.scratch, path)
                if absolute not in originals:
                    with open(absolute, encoding="utf-8") as handle:
                        originals[absolute] = handle.read()
                with open(absolute, "a", encoding="utf-8") as handle:
                    handle.write(text)
            return self.run_check()
        finally:
            for absolute, original in originals.items():
                with open(absolute, "w", encoding="utf-8") as handle:
                    handle.write(original)

    def test_the_copy_passes_as_the_tree_does(self):
        status, errors = self.run_check()
        self.assertEqual(status, 0, errors)

    def test_each_planted_climb_fails_naming_its_place(self):
        cases = [
            # (what, file, planted text, what the report names)
            ("rooted quoted include", ENGINE_FILE, '#include "Classes/AppController.h"\n',
             f"{ENGINE_FILE}:", "includes Classes/AppController.h (floor"),
            ("angle-bracket include", ENGINE_FILE, "#include <Classes/AppController.h>\n",
             f"{ENGINE_FILE}:", "includes Classes/AppController.h (floor"),
            ("angle-bracket include of the platform layer", ENGINE_FILE,
             "#  include <PlatformDependent/iPhonePlayer/TouchInput.h>\n", f"{ENGINE_FILE}:",
             "includes PlatformDependent/iPhonePlayer/TouchInput.h"),
            ("relative include", ENGINE_FILE, '#include "../../Classes/AppController.h"\n',
             f"{ENGINE_FILE}:", "includes ../../Classes/AppController.h (Classes/AppController.h)"),
            ("relative include from a test", TEST_FILE, '#include "../../../Classes/AppController.h"\n',
             f"{TEST_FILE}:", "(Classes/AppController.h)"),
            ("link in the library's DEPENDS", ENGINE_CMAKE,
             "zentro_library(zentro_planted SOURCES Planted.cpp DEPENDS zentro_utilities zentro_iphoneplayer)\n",
             f"{ENGINE_CMAKE}:", "zentro_planted links zentro_iphoneplayer"),
            ("link by target_link_libraries", ENGINE_CMAKE,
             "target_link_libraries(zentro_misc PRIVATE\n  zentro_player)\n",
             f"{ENGINE_CMAKE}:", "zentro_misc links zentro_player (Classes/CMakeLists.txt"),
        ]
        for what, path, text, place, named in cases:
            with self.subTest(what):
                status, errors = self.planted([(path, text)])
                self.assertEqual(status, 1, errors)
                self.assertIn(place, errors)
                self.assertIn(named, errors)
                self.assertIn("climb", errors.splitlines()[-1])

    def test_includes_and_links_that_do_not_climb_pass(self):
        # All planted at once: the check passing shows that none of them is taken for a climb.
        plants = [
            ("system header", ENGINE_FILE, "#include <vector>\n"),
            ("a file beside the including file", ENGINE_FILE, '#include "PlayerLoop.h"\n'),
            ("a relative include down a floor", ENGINE_FILE, '#include "../Math/Vector3f.h"\n'),
            ("a test's relative include of the shared test helpers", TEST_FILE, '#include "../../support/ManagedTests.h"\n'),
            ("a relative include out of the tree", ENGINE_FILE, '#include "../../../elsewhere/Classes/X.h"\n'),
            ("a link to a library below", ENGINE_CMAKE, "target_link_libraries(zentro_misc PRIVATE zentro_threads)\n"),
            ("a link to a system package", ENGINE_CMAKE, "target_link_libraries(zentro_misc PRIVATE PkgConfig::LIBLZMA)\n"),
            ("a commented-out link", ENGINE_CMAKE, "# target_link_libraries(zentro_misc PRIVATE zentro_player)\n"),
        ]
        status, errors = self.planted([(path, text) for _what, path, text in plants])
        self.assertEqual(status, 0, errors)


if __name__ == "__main__":
    unittest.main()
