// The settings as the window keeps them, read without Qt.
#include "os/settings.h"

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
    std::string value;  // of W in [Laufwerke]
  };
  const Case cases[] = {
      {"[Laufwerke]\nW=/srv/praxis\n", "/srv/praxis"},
      {"[General]\nW=/falsch\n\n[Laufwerke]\r\nX=/x\r\nW=/srv/Praxis W\r\n", "/srv/Praxis W"},
      {"[Laufwerke]\nW=\"/srv/a,b \"\n", "/srv/a,b "},
      {"[Laufwerke]\nW=C:\\\\Praxis\\\\W\n", "C:\\Praxis\\W"},
      {"[Laufwerke]\nW=/srv/\\\"W\\\"\n", "/srv/\"W\""},
      {"[Laufwerke]\nW=/srv/\xc3\x84rzte\n", "/srv/\xc3\x84rzte"},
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
    EXPECT_EQ(ReadSetting("Laufwerke", "W"), c.value) << c.file;
  }
  // A folder kept counts only while it is one.
  test::WriteFile(dir / "tarifupdate.conf", "[Laufwerke]\nW=" + dir.path().string() + "\nX=" + (dir / "fehlt") + "\n");
  EXPECT_EQ(KeptDriveRoot('W'), dir.path().string());
  EXPECT_EQ(KeptDriveRoot('X'), "");
}

}  // namespace
}  // namespace tu
