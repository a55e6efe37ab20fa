// Tests of txt_load: the path rule, the header steps and their failures, the
// counts, the root's name, and the dispatch to the section readers.
#include "textdb/loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "db/database.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "port/process.h"
#include "tests/support/files.h"

namespace {


// One catalogue and one home directory for the whole run; each test uses
// file names of its own in it.
class LoaderEnv : public ::testing::Environment {
 public:
  // The tests write their files under home_ and load them by bare name, so the variable is set and
  // home_init run here, before the first of them.
  void SetUp() override {
    catalogue_ = catalogue_dir_.file("kv.err");
    // The record numbers are hexadecimal: 0x067 is the 103 fetched below, 0x12F is 303 and 0x13B
    // is 315. The texts carry the step, line or path, so a test can compare the whole captured
    // stderr with them.
    write_file(catalogue_, catalogue_record(0x067, "header step %d line %d") +
                               catalogue_record(0x12F, "cannot open %s") +
                               catalogue_record(0x13B, "no record at %d"));
    msg_set_file(catalogue_.c_str());
    msg_get(103);  // the catalogue stays open from here on, like in a run
    setenv("KVDIR", home_.path().c_str(), 1);
    home_init("loader_test");
  }
  const std::string& home() const { return home_.path(); }

 private:
  TempDir catalogue_dir_;
  TempDir home_;
  std::string catalogue_;
};

// Registered while the globals are initialised, before the tests run. GoogleTest owns the object
// and deletes it, so this pointer is only for reading home().
LoaderEnv* const env =
    static_cast<LoaderEnv*>(::testing::AddGlobalTestEnvironment(new LoaderEnv));

// L1 to L5 form a header that loads and announces no section. Of this line only the text from
// "rev=" on counts; the date and time are passed over.
const std::string L1 = "01-Jan-2024 12:00:00 rev=7";
// In order: date format and separator, time format and separator, distance, two length units,
// speed, temperature, and the options in hexadecimal (1f is 31).
const std::string L2 = "3 / 1 . 1 1 0 1 1 1f";
const std::string L3 = "0 0 0 0 0";
// Four identifiers are read: 5 for bikes, 6 for trails, 7 for types, 8 for entries. header_numbers
// stops there, so the three zeros after them have no effect.
const std::string L4 = "5 6 7 8 0 0 0";
const std::string L5 = "0 0 0 0 0 0";

std::string lines(std::initializer_list<std::string> ls) {
  std::string s;
  for (const std::string& l : ls) s += l + "\n";
  return s;
}

// The directory iterator holds a descriptor of its own while it counts. Both counts being compared
// include it, so the difference is still right.
int open_descriptors() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    // txt_load does not initialise the root, and txt_load_stream ends the program when the setup
    // is null, so this must come before any load.
    init_database(&db);
    current_database = &db;
    // Marks that show what a load changed.
    std::memcpy(db.name, "OLDNAME ", 9);
    db.nextBikeId = 91;
    db.nextEntryId = 94;
    // txt_load_stream clears this on success and on failure, so a 1 that survives shows that no
    // file was opened.
    db.modified = 1;
  }
  // db dies with the fixture, so the global must not keep pointing at it.
  void TearDown() override { current_database = nullptr; }

  // Writes text as the home file name and loads it; stderr in err.
  int load(const std::string& name, const std::string& text) {
    // A second load under the same name overwrites the file but keeps db as the previous load left
    // it; loops must reset what they want to see change.
    write_file(env->home() + "/" + name, text);
    testing::internal::CaptureStderr();
    const int result = txt_load(name.c_str());
    err = testing::internal::GetCapturedStderr();
    return result;
  }

  Database db;
  std::string err;
};

TEST_F(Loader, HeaderOnlyDatabaseSetsRootFromItsLines) {
  ASSERT_EQ(load("MYLOG.zr1", lines({L1, L2, L3, L4, L5})), 1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(db.revision, 7);
  const SetupData& s = *db.setup;
  EXPECT_EQ(s.dateFormat, 3);
  EXPECT_EQ(s.dateSeparator, '/');
  EXPECT_EQ(s.timeFormat, 1);
  EXPECT_EQ(s.timeSeparator, '.');
  EXPECT_EQ(s.distanceUnit, 1);
  EXPECT_EQ(s.lengthUnit1, 1);
  EXPECT_EQ(s.lengthUnit2, 0);
  EXPECT_EQ(s.speedUnit, 1);
  EXPECT_EQ(s.temperatureUnit, 1);
  EXPECT_EQ(s.options, 0x1Fu);
  EXPECT_EQ(db.nextBikeId, 5);
  EXPECT_EQ(db.nextTrailId, 6);
  EXPECT_EQ(db.nextTypeId, 7);
  EXPECT_EQ(db.nextEntryId, 8);
  // The name stops at the '.', after five characters, and three blanks fill it up to eight.
  EXPECT_STREQ(db.name, "MYLOG   ");
  EXPECT_EQ(db.modified, 0);
  EXPECT_EQ(db.bikeHead, nullptr);
  EXPECT_EQ(db.personal, nullptr);
}

// A blank in the sscanf format matches any run of blanks, even none, so ":0" splits into the
// separator and the next number. The options stop at the blank after A1F.
TEST_F(Loader, FreerHeaderSpacingIsAccepted) {
  const std::string text =
      lines({"\n", "  rev=3", "4   -   0   :0 0 0 0 0   A1F trailing", " 0  0 0 0 0", "1 2 3 4",
             "0 0 0 0"});
  ASSERT_EQ(load("FREE.zr1", text), 1) << err;
  EXPECT_EQ(db.revision, 3);
  EXPECT_EQ(db.setup->dateFormat, 4);
  EXPECT_EQ(db.setup->dateSeparator, '-');
  EXPECT_EQ(db.setup->timeSeparator, ':');
  EXPECT_EQ(db.setup->options, 0xA1Fu);
  EXPECT_EQ(db.nextEntryId, 4);
}

TEST_F(Loader, RevisionIsTheNumberAfterRevAnywhereInLineOne) {
  struct Case {
    std::string line;
    uint16_t revision;
  };
  const Case cases[] = {
      {"rev=12", 12},
      {"saved 01-Jan-2024 12:00 rev=7 and more", 7},
      {"rev=   42x", 42},
      {"xrev=x", 0},
      {"rev=-1", 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A value that no case expects, so the 0 for "xrev=x" must have been written by the load.
    db.revision = 99;
    ASSERT_EQ(load("REV.zr1", lines({c.line, L2, L3, L4, L5})), 1) << err;
    EXPECT_EQ(db.revision, c.revision);
  }
}

TEST_F(Loader, HeaderFailureNamesTheStepAndTheLine) {
  const std::string x90(90, 'x');
  const std::string x100(100, 'x');
  struct Case {
    const char* name;
    std::string text;
    int step;
    int line;
  };
  const Case cases[] = {
      {"no rev= in line 1", lines({"saved today", L2, L3, L4, L5}), 1, 1},
      {"empty file", "", 1, 0},
      {"rev= beyond the 79 characters of line 1", lines({x90 + "rev=5", L2, L3, L4, L5}), 1, 1},
      {"empty lines counted", "\n\n" + lines({L1, "bad line", L3, L4, L5}), 2, 4},
      {"line 2 with nine values", lines({L1, "0 - 0 : 0 0 0 0 0", L3, L4, L5}), 2, 2},
      {"line 2 options not hexadecimal", lines({L1, "0 - 0 : 0 0 0 0 0 zz", L3, L4, L5}), 2, 2},
      {"rest of a long line 1 read as line 2", lines({"rev=5 " + x100, L2, L3, L4, L5}), 2, 1},
      {"line 3 with four counts", lines({L1, L2, "0 0 0 0", L4, L5}), 3, 3},
      {"line 4 with three numbers", lines({L1, L2, L3, "1 2 3", L5}), 4, 4},
      {"line 5 with three numbers", lines({L1, L2, L3, L4, "0 0 0"}), 5, 5},
      {"file ends after line 3", lines({L1, L2, L3}), 4, 3},
      {"file ends in empty lines", lines({L1, L2, L3}) + "\n\n", 4, 5},
      {"file ends after line 4 without line end", lines({L1, L2, L3}) + L4, 5, 3},
  };
  // The catalogue is already open at this point, so reporting the first failure does not raise the
  // count.
  const int descriptors = open_descriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, as the load before it left 0.
    db.modified = 1;
    EXPECT_EQ(load("BAD.zr1", c.text), 0);
    EXPECT_EQ(err, "header step " + std::to_string(c.step) + " line " + std::to_string(c.line));
    EXPECT_EQ(db.modified, 0);
    EXPECT_STREQ(db.name, "OLDNAME ");
    EXPECT_EQ(db.nextBikeId, 91);
    EXPECT_EQ(db.nextEntryId, 94);
  }
  EXPECT_EQ(open_descriptors(), descriptors);  // every file was closed
}

TEST_F(Loader, SetupValuesThatConvertedStayWhenLineTwoFails) {
  // Five values convert before the x stops sscanf, so the distance unit is the last one stored.
  ASSERT_EQ(load("HALF.zr1", lines({"rev=4", "4 / 2 . 1 x"})), 0);
  EXPECT_EQ(err, "header step 2 line 2");
  EXPECT_EQ(db.revision, 4);
  const SetupData& s = *db.setup;
  EXPECT_EQ(s.dateFormat, 4);
  EXPECT_EQ(s.dateSeparator, '/');
  EXPECT_EQ(s.timeFormat, 2);
  EXPECT_EQ(s.timeSeparator, '.');
  EXPECT_EQ(s.distanceUnit, 1);
  EXPECT_EQ(s.lengthUnit1, 0);  // the defaults from here on
  EXPECT_EQ(s.options, DEFAULT_OPTIONS);
}

TEST_F(Loader, CountsAboveSixteenBitsAreRefused) {
  struct Case {
    const char* name;
    std::string l3;
    std::string l5;
    std::string err;
  };
  // 65536 is the first count refused. Cut to 16 bits it would become 0, and the trails would be
  // skipped without a word.
  const Case cases[] = {
      {"trails", "0 65536 0 0 0", L5, "header step 3 line 3"},
      {"entries", "0 0 0 100000 0", L5, "header step 3 line 3"},
      {"calendar", L3, "0 0 0 70000", "header step 5 line 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load("BIG.zr1", lines({L1, L2, c.l3, L4, c.l5})), 0);
    EXPECT_EQ(err, c.err);
    EXPECT_STREQ(db.name, "OLDNAME ");
  }
}

// A presence value is any number other than 0, so none is refused: the
// record it announces is looked for (and is not there).
TEST_F(Loader, PresenceValuesAreNeitherBoundedNorCut) {
  // 65536 has only zeros in its low 16 bits, so it would announce nothing if it were cut; -1
  // announces because the test is for "not 0", unlike a list's "above 0".
  const char* const presence[] = {"70000 0 0 0", "0 65536 0 0", "0 0 -1 0"};
  for (const char* l5 : presence) {
    SCOPED_TRACE(l5);
    EXPECT_EQ(load("ONE.zr1", lines({L1, L2, L3, L4, l5})), 0);
    EXPECT_EQ(err, "no record at 5");
  }
}

TEST_F(Loader, CountsOfZeroOrBelowMeanNoSection) {
  // count_fits checks the upper limit only, so negative counts pass the header and are then
  // skipped by read_sections.
  ASSERT_EQ(load("NEG.zr1", lines({L1, L2, "-1 -5 0 -7 -65536", L4, "0 0 0 -2"})), 1);
  EXPECT_EQ(err, "");
}

TEST_F(Loader, LargestCountIsReadAsASection) {
  // The goal section is announced, so its reader runs into the end of the file.
  EXPECT_EQ(load("MAX.zr1", lines({L1, L2, "0 0 0 0 65535", L4, L5})), 0);
  // The message comes from the section, not from header step 3, which shows that 65535 itself is
  // within the limit.
  EXPECT_EQ(err, "no record at 5");
}

TEST_F(Loader, NameIsTheBaseNameUpToEightCharacters) {
  struct Case {
    std::string file;
    const char* name;
  };
  const Case cases[] = {
      {"MYLOG.zr1", "MYLOG   "},
      {"VERYLONGNAME.zr1", "VERYLONG"},
      {"EIGHTCHR.zr1", "EIGHTCHR"},
      {"NODOT", "NODOT   "},
      {"A.B.zr1", "A       "},
      {std::string(100, 'A') + ".zr1", "AAAAAAAA"},  // a path beyond 79 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(load(c.file, lines({L1, L2, L3, L4, L5})), 1) << err;
    EXPECT_STREQ(db.name, c.name);
  }
}

TEST_F(Loader, NameWithSlashIsOpenedAsItStands) {
  TempDir other;
  const std::string path = other.file("MY.LOG.zr1");
  write_file(path, lines({L1, L2, L3, L4, L5}));
  // With no such file in the home directory, a load that succeeds must have used the path as
  // given.
  ASSERT_FALSE(file_exists(env->home() + "/MY.LOG.zr1"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(txt_load(path.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(db.name, "MY      ");
}

TEST_F(Loader, MissingFileIsReportedWithItsFullPath) {
  struct Case {
    std::string name;
    std::string path;
  };
  // The first case needs a current directory without a MISSING.zr1. A name with a slash is tried
  // once, so its message has no "or".
  const Case cases[] = {
      {"MISSING.zr1", env->home() + "/MISSING.zr1 or ./MISSING.zr1"},  // both places tried
      {"/nonexistent-dir/X.zr1", "/nonexistent-dir/X.zr1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(txt_load(c.name.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot open " + c.path);
    EXPECT_EQ(db.modified, 1);  // nothing changed without an open file
  }
}

// A bare name is looked for in the home directory first, then in the
// current directory.
TEST_F(Loader, BareNameFallsBackToTheCurrentDirectory) {
  TempDir here;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  write_file(here.file("HERE.zr1"), lines({L1, L2, L3, L4, L5}));
  // The revisions tell the files apart: 1 here, 2 in the home directory, 7 for HERE.zr1.
  write_file(here.file("BOTH.zr1"), lines({"rev=1", L2, L3, L4, L5}));
  write_file(env->home() + "/BOTH.zr1", lines({"rev=2", L2, L3, L4, L5}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(txt_load("HERE.zr1"), 1);
  EXPECT_EQ(db.revision, 7);
  EXPECT_EQ(txt_load("BOTH.zr1"), 1);
  EXPECT_EQ(db.revision, 2);  // the home directory's file wins
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The working directory belongs to the whole process, so it is put back before the temporary one
  // goes. The checks above are EXPECTs, which let a failing test still get here.
  std::filesystem::current_path(before);
}

TEST_F(Loader, RootWithoutSetupEndsWithStatusTwo) {
  // The file must exist: if it could not be opened, txt_load would return 0 before it looks at the
  // setup, and the child would end with 100.
  write_file(env->home() + "/NOSETUP.zr1", lines({L1, L2, L3, L4, L5}));
  release_database(&db);
  // _Exit: the child must not run the exit handlers that remove the temp dirs.
  EXPECT_EXIT(
      {
        try {
          txt_load("NOSETUP.zr1");
        } catch (const ProcessExit& e) {
          std::_Exit(e.status);
        }
        std::_Exit(100);
      },
      ::testing::ExitedWithCode(2), "");
}

TEST_F(Loader, SectionsAreReadInTheirFixedOrder) {
  // Personal, heart-rate monitor and calendar: each record uses keys that
  // only its own section knows, so a wrong order would end the program.
  const std::string text = lines({L1, L2, L3, L4, "0 1 1 1", "{a=\"Pat St\"}", "{f=1F}",
                                  "{D=(2024,1,2)}"});
  ASSERT_EQ(load("ORDER.zr1", text), 1) << err;
  ASSERT_NE(db.personal, nullptr);
  EXPECT_EQ(std::string(db.personal->address, 6), "Pat St");
  ASSERT_NE(db.heartRateMonitor, nullptr);
  EXPECT_EQ(db.heartRateMonitor->features, 0x1Fu);
  EXPECT_EQ(db.calendarCount, 1);
  EXPECT_STREQ(db.name, "ORDER   ");
}

TEST_F(Loader, FailingSectionKeepsTheHeaderValuesAndReportsOnlyItself) {
  ASSERT_EQ(load("SHORT.zr1", lines({L1, L2, "1 0 0 0 0", L4, L5, "# Bike data"})), 0);
  EXPECT_EQ(err, "no record at 6");
  EXPECT_EQ(db.revision, 7);
  EXPECT_EQ(db.setup->dateFormat, 3);
  EXPECT_STREQ(db.name, "OLDNAME ");
  EXPECT_EQ(db.nextBikeId, 91);
  EXPECT_EQ(db.modified, 0);
}

}  // namespace
