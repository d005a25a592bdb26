#!/usr/bin/env python3
"""scripts/check-layers on a scratch copy of the tree: the copy passes as the tree does, and each fault
planted in it fails the check, naming the place and what climbs: an include that climbs in each form
the compiler accepts; a link that climbs in each form CMake accepts (a library's DEPENDS,
target_link_libraries with the name written plainly, quoted, in a variable or a generator expression
or as the file the target makes,
an INTERFACE library of the top CMakeLists.txt or of a *.cmake file in between, the link interface set
directly, a test program's link); a source of a higher floor compiled into a lower library; and a cycle of links. Includes,
links and sources that do not climb pass."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-layers")
CMAKE = os.environ.get("ZENTRO_CMAKE", "cmake")

# An engine file, its library's CMake file, a test file of the engine and a file of the shell, all
# present in the tree.
ENGINE_FILE = "Runtime/Misc/PlayerLoop.cpp"
ENGINE_CMAKE = "Runtime/Misc/CMakeLists.txt"
TEST_FILE = "tests/Runtime/Misc/TextureServicesTests.cpp"
SHELL_SOURCE = "Classes/ShellState.cpp"
# An INTERFACE library that hands the shell on to whatever links it.
SHELL_INTERFACE = ("add_library(zentro_planted_shell INTERFACE)\n"
                   "target_link_libraries(zentro_planted_shell INTERFACE zentro_player)\n")


def copy_tree(destination):
    """The repository as CMake configures it, without its build folders and history."""
    def ignored(directory, names):
        if os.path.normpath(directory) != ROOT:
            return []
        return [name for name in names if name == ".git" or name.startswith("build")]
    shutil.copytree(ROOT, destination, ignore=ignored, symlinks=True)


class CheckLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="check-layers-")
        cls.source = os.path.join(cls.scratch, "source")
        # Kept between the runs: each configures again only what the plant changed.
        cls.tree = os.path.join(cls.scratch, "tree")
        copy_tree(cls.source)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def run_check(self):
        result = subprocess.run([sys.executable, CHECK, self.source, "--tree", self.tree, "--cmake", CMAKE],
                                capture_output=True, text=True, timeout=300)
        return result.returncode, result.stderr

    def planted(self, plants):
        """Runs the check with each (path, text) of plants appended to its file in the copy (a new
        file when there is none), then puts the files back."""
        originals = {}
        try:
            for path, text in plants:
                absolute = os.path.join(self.source, path)
                if absolute not in originals:
                    originals[absolute] = None
                    if os.path.exists(absolute):
                        with open(absolute, encoding="utf-8") as handle:
                            originals[absolute] = handle.read()
                with open(absolute, "a", encoding="utf-8") as handle:
                    handle.write(text)
            return self.run_check()
        finally:
            for absolute, original in originals.items():
                if original is None:
                    os.remove(absolute)
                    continue
                with open(absolute, "w", encoding="utf-8") as handle:
                    handle.write(original)

    def test_the_copy_passes_as_the_tree_does(self):
        status, errors = self.run_check()
        self.assertEqual(status, 0, errors)

    def test_each_planted_include_that_climbs_fails_naming_its_place(self):
        # One file each, all planted at once: each is named on a line of its own.
        cases = [
            # (what, file, planted text, what the report names after the file's name and line)
            ("rooted quoted include", ENGINE_FILE, '#include "Classes/AppController.h"\n',
             "includes Classes/AppController.h (floor 5 above 1)"),
            ("angle-bracket include", "Runtime/Math/AABB.cpp", "#include <Classes/AppController.h>\n",
             "includes Classes/AppController.h (floor 5 above 1)"),
            ("angle-bracket include of the platform layer", "Runtime/Math/Frustum.cpp",
             "#  include <PlatformDependent/iPhonePlayer/TouchInput.h>\n",
             "includes PlatformDependent/iPhonePlayer/TouchInput.h (floor 2 above 1)"),
            ("relative include", "Runtime/Math/ActiveColorSpace.cpp", '#include "../../Classes/AppController.h"\n',
             "includes ../../Classes/AppController.h (Classes/AppController.h)"),
            ("relative include from a test", TEST_FILE, '#include "../../../Classes/AppController.h"\n',
             "includes ../../../Classes/AppController.h (Classes/AppController.h)"),
        ]
        status, errors = self.planted([(path, text) for _what, path, text, _named in cases])
        self.assertEqual(status, 1, errors)
        lines = errors.splitlines()
        for what, path, _text, named in cases:
            with self.subTest(what):
                self.assertTrue(any(line.startswith(f"{path}:") and named in line for line in lines), errors)
        self.assertIn(f"{len(cases)} include(s)", lines[-1])

    def test_each_planted_link_or_source_that_climbs_and_each_cycle_fails_naming_its_place(self):
        cases = [
            # (what, [(file, planted text)...], what the report names...)
            ("link in a library's DEPENDS",
             [(ENGINE_CMAKE, "zentro_library(zentro_planted SOURCES PlayerLoop.cpp "
                             "DEPENDS zentro_utilities zentro_iphoneplayer)\n")],
             f"{ENGINE_CMAKE}:", "zentro_planted links zentro_iphoneplayer (PlatformDependent/iPhonePlayer, floor 2"),
            ("link by target_link_libraries", [(ENGINE_CMAKE, "target_link_libraries(zentro_misc PRIVATE\n  zentro_player)\n")],
             f"{ENGINE_CMAKE}:", "zentro_misc links zentro_player (Classes, floor 5 above 1)"),
            ("link in a generator expression",
             [(ENGINE_CMAKE, "target_link_libraries(zentro_misc PRIVATE $<$<BOOL:1>:zentro_player>)\n")],
             f"{ENGINE_CMAKE}:", "zentro_misc links zentro_player (Classes"),
            ("link to the file a target makes",
             [(ENGINE_CMAKE, "target_link_libraries(zentro_misc PRIVATE $<TARGET_FILE:zentro_player>)\n")],
             f"{ENGINE_CMAKE}:", "zentro_misc links zentro_player (Classes"),
            ("link in a variable",
             [(ENGINE_CMAKE, "set(planted_shell zentro_player)\ntarget_link_libraries(zentro_misc PRIVATE ${planted_shell})\n")],
             f"{ENGINE_CMAKE}:", "zentro_misc links zentro_player (Classes"),
            ("quoted target name", [(ENGINE_CMAKE, 'target_link_libraries(zentro_misc PUBLIC "zentro_player")\n')],
             f"{ENGINE_CMAKE}:", "zentro_misc links zentro_player (Classes"),
            ("link of a test program above what it tests",
             [("tests/Runtime/Misc/CMakeLists.txt", "target_link_libraries(zentro_misc_tests PRIVATE zentro_player)\n")],
             "tests/Runtime/Misc/CMakeLists.txt:", "zentro_misc_tests links zentro_player (Classes, floor 5 above 1)"),
            ("INTERFACE library of the top CMakeLists.txt",
             [("CMakeLists.txt", SHELL_INTERFACE + "target_link_libraries(zentro_misc PRIVATE zentro_planted_shell)\n")],
             "zentro_misc links zentro_player through zentro_planted_shell (Classes"),
            ("INTERFACE library of a *.cmake file",
             [("cmake/Zentro.cmake", SHELL_INTERFACE),
              (ENGINE_CMAKE, "target_link_libraries(zentro_misc PRIVATE zentro_planted_shell)\n")],
             "zentro_misc links zentro_player through zentro_planted_shell (Classes"),
            ("INTERFACE_LINK_LIBRARIES set directly",
             [(ENGINE_CMAKE, "set_property(TARGET zentro_misc APPEND PROPERTY INTERFACE_LINK_LIBRARIES zentro_player)\n")],
             f"{ENGINE_CMAKE}:", "zentro_misc links zentro_player (Classes"),
            ("source of the shell in a library's SOURCES",
             [(ENGINE_CMAKE, "zentro_library(zentro_planted SOURCES PlayerLoop.cpp ${PROJECT_SOURCE_DIR}/"
                             f"{SHELL_SOURCE} DEPENDS zentro_utilities)\n")],
             f"{ENGINE_CMAKE}:", f"zentro_planted compiles {SHELL_SOURCE} (floor 5 above 1)"),
            ("source of the shell by target_sources",
             [(ENGINE_CMAKE, f"target_sources(zentro_misc PRIVATE ../../{SHELL_SOURCE})\n")],
             f"{ENGINE_CMAKE}:", f"zentro_misc compiles {SHELL_SOURCE} (floor 5 above 1)"),
            ("cycle of links between libraries of one floor",
             [("Runtime/Utilities/CMakeLists.txt", "target_link_libraries(zentro_utilities PRIVATE zentro_allocator)\n")],
             "a cycle of links: zentro_allocator -> ", "zentro_utilities links zentro_allocator at "
             "Runtime/Utilities/CMakeLists.txt:"),
            ("a known cycle of links with one more library",
             [("Runtime/Serialize/CMakeLists.txt", "target_link_libraries(zentro_serialize PRIVATE zentro_misc)\n")],
             "a cycle of links: ", "zentro_serialize links zentro_misc at Runtime/Serialize/CMakeLists.txt:"),
        ]
        for what, plants, *named in cases:
            with self.subTest(what):
                status, errors = self.planted(plants)
                self.assertEqual(status, 1, errors)
                for text in named:
                    self.assertIn(text, errors)
                self.assertIn("climb", errors.splitlines()[-1])

    def test_includes_links_and_sources_that_do_not_climb_pass(self):
        # All planted at once: the check passing shows that none of them is taken for a climb.
        plants = [
            ("system header", ENGINE_FILE, "#include <vector>\n"),
            ("a file beside the including file", ENGINE_FILE, '#include "PlayerLoop.h"\n'),
            ("a relative include down a floor", ENGINE_FILE, '#include "../Math/Vector3f.h"\n'),
            ("a test's relative include of the shared test helpers", TEST_FILE, '#include "../../support/ManagedTests.h"\n'),
            ("a relative include out of the tree", ENGINE_FILE, '#include "../../../elsewhere/Classes/X.h"\n'),
            ("a link to a library below", ENGINE_CMAKE, "target_link_libraries(zentro_misc PRIVATE zentro_threads)\n"),
            ("a link below in a generator expression", ENGINE_CMAKE,
             "target_link_libraries(zentro_misc PRIVATE $<$<BOOL:1>:zentro_host>)\n"),
            ("a link to a system package", ENGINE_CMAKE, "target_link_libraries(zentro_misc PRIVATE ${CMAKE_DL_LIBS})\n"),
            ("a commented-out link", ENGINE_CMAKE, "# target_link_libraries(zentro_misc PRIVATE zentro_player)\n"),
            ("a source of the shell in the shell's library", "Classes/CMakeLists.txt",
             f"target_sources(zentro_player PRIVATE ${{PROJECT_SOURCE_DIR}}/{ENGINE_FILE})\n"),
        ]
        status, errors = self.planted([(path, text) for _what, path, text in plants])
        self.assertEqual(status, 0, errors)


if __name__ == "__main__":
    unittest.main()
