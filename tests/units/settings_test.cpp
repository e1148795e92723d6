// The settings as the window keeps them, read without Qt.
#include "os/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace tu {
namespace {

TEST(Settings, ReadsATextAsQSettingsWritesIt) {
  test::TempDir dir;
  test::SettingsHere env(dir / "tarifupdate.conf");
  struct Case {
    std::string file;
    std::string value;    // of W in [Laufwerke]
    std::string problem = "";  // what ReadSetting says of it
  };
  const std::string nul = "Die Einstellung W in [Laufwerke] der Datei " + (dir / "tarifupdate.conf") +
                          " enthält ein NUL-Zeichen und gilt nicht.";
  const Case cases[] = {
      {"[Laufwerke]\nW=/srv/praxis\n", "/srv/praxis"},
      {"[General]\nW=/falsch\n\n[Laufwerke]\r\nX=/x\r\nW=/srv/Praxis W\r\n", "/srv/Praxis W"},
      {"[Laufwerke]\nW=\"/srv/a,b \"\n", "/srv/a,b "},
      {"[Laufwerke]\nW=C:\\\\Praxis\\\\W\n", "C:\\Praxis\\W"},
      {"[Laufwerke]\nW=/srv/\\\"W\\\"\n", "/srv/\"W\""},
      {"[Laufwerke]\nW=/srv/\xc3\x84rzte\n", "/srv/\xc3\x84rzte"},
      // Read as the connection and tariff files beside it are.
      {"\xEF\xBB\xBF[Laufwerke]\r\nW=/srv/praxis\r\n", "/srv/praxis"},
      {"[General]\rW=/falsch\r[Laufwerke]\rW=/srv/praxis\r", "/srv/praxis"},
      {"[Laufwerke]\n\rW=/srv/praxis", "/srv/praxis"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[Laufwerke]\nW=/srv/praxis\n", ""},  // a second mark is text
      {std::string("[Laufwerke]\nW=/srv\0/praxis\n", 27), "", nul},
      {std::string("[Laufwerke]\nX=/srv\0/x\nW=/srv/praxis\n", 36), "/srv/praxis"},
      // Forms it does not read: nothing rather than something else.
      {"[Laufwerke]\nW=/srv/\\x00c4rzte\n", ""},
      {"[Laufwerke]\nW=@ByteArray(/srv)\n", ""},
      {"[Laufwerke]\nW=/a, /b\n", ""},
      {"[Laufwerke]\n; W=/kommentar\n", ""},
      {"[Andere]\nW=/srv/praxis\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir / "tarifupdate.conf", c.file);
    std::string problem;
    EXPECT_EQ(ReadSetting("Laufwerke", "W", &problem), c.value) << c.file;
    EXPECT_EQ(problem, c.problem) << c.file;
  }
  // A folder kept counts only while it is one.
  test::WriteFile(dir / "tarifupdate.conf", "[Laufwerke]\nW=" + dir.path().string() + "\nX=" + (dir / "fehlt") + "\n");
  EXPECT_EQ(KeptDriveRoot('W'), dir.path().string());
  EXPECT_EQ(KeptDriveRoot('X'), "");
}

// The folder kept is written so that it reads back as it was, with the rest
// of the file as it is; a link in the file's place is not written through.
TEST(Settings, KeepsAFolderAsItReadsItBack) {
  test::TempDir dir;
  const std::string conf = dir / "config/tarifupdate/tarifupdate.conf";
  test::SettingsHere env(conf);
  struct Case {
    std::string before;  // "-": no file
    std::string folder;
    std::string after;
  };
  const Case cases[] = {
      {"-", "/srv/praxis", "[Laufwerke]\nW=/srv/praxis\n"},
      {"[Laufwerke]\nW=/alt\n", "/srv/a,b \"c\"\\d", "[Laufwerke]\nW=\"/srv/a,b \\\"c\\\"\\\\d\"\n"},
      {"[General]\r\nX=1\r\n\r\n[Laufwerke]\r\nX=/x\r\n\r\n[Andere]\r\nW=/y\r\n", "/srv/\xc3\x84rzte",
       "[General]\nX=1\n\n[Laufwerke]\nX=/x\nW=/srv/\xc3\x84rzte\n\n[Andere]\nW=/y\n"},
      {"\xEF\xBB\xBF[General]\rX=1", " /srv/blank", "[General]\nX=1\n\n[Laufwerke]\nW=\" /srv/blank\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::filesystem::remove_all(dir / "config");
    if (c.before != "-") test::WriteFile(conf, c.before);
    EXPECT_EQ(KeepDriveRoot('W', c.folder), "");
    EXPECT_EQ(test::ReadFile(conf), c.after);
    EXPECT_EQ(ReadSetting("Laufwerke", "W"), c.folder);
  }
  test::WriteFile(dir / "anderswo.conf", "[Laufwerke]\nW=/alt\n");
  std::filesystem::remove(conf);
  std::filesystem::create_symlink(dir / "anderswo.conf", conf);
  EXPECT_EQ(KeepDriveRoot('W', "/neu"), "an der Stelle liegt eine symbolische Verknüpfung, der das Programm nicht folgt");
  EXPECT_EQ(test::ReadFile(dir / "anderswo.conf"), "[Laufwerke]\nW=/alt\n");
}

}  // namespace
}  // namespace tu
