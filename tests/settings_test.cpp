// The settings as the window keeps them, read without Qt.
#include "platform/settings.h"

#include <gtest/gtest.h>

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
    std::string problem;  // what ReadSetting says of it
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

}  // namespace
}  // namespace tu
