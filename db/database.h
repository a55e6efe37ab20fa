// The database root and its setup record, the one global pointer to the root
// of the run, and the steps that turn the setup's numbers into masks, output
// formats, unit names and factors.
#pragma once

#include <cstdint>
#include <string>

#include "db/records.h"

struct ListIndex;  // search aids of the sorted lists (db/list_index.cc)

struct SetupData {
  SetupData* self;
  int16_t dateFormat;  // 0-9
  int16_t dateLayout;  // 0-4, from dateFormat
  char dateSeparator;
  char* dateInputMask;
  char* dateOutputFormat;
  int16_t timeFormat;  // 0-3
  char timeSeparator;
  char* timeInputMask;
  char* timeOutputFormat;
  int16_t distanceUnit;  // 0 km, 1 miles
  int16_t lengthUnit1;   // 0 metres, 1 feet
  int16_t lengthUnit2;
  int16_t speedUnit;        // 0 km/h, 1 mph
  int16_t temperatureUnit;  // 0 Celsius, 1 Fahrenheit
  uint32_t options;
};

// Option bits with a meaning here.
inline constexpr uint32_t OPTION_SELECT_ENTRIES = 0x002;
inline constexpr uint32_t OPTION_BACKUP = 0x004;
inline constexpr uint32_t DEFAULT_OPTIONS = 0xA1F;

// The root owns the setup record, the single records and every list record;
// its destructor releases them all (the converter itself never needs to).
// The bike, trail and training-type counts are 16 bits, like the others, so
// a count always matches its list.
struct Database {
  Database* self{};
  char name[9]{};  // up to 8 characters, blank-padded to 8
  uint16_t revision{};
  uint8_t modified{};
  CalendarEntry* calendarHead{};
  uint16_t calendarCount{};
  Bike* bikeHead{};
  uint16_t bikeCount{};
  uint16_t nextBikeId{};
  Trail* trailHead{};
  uint16_t trailCount{};
  uint16_t nextTrailId{};
  TrainingType* typeHead{};
  uint16_t typeCount{};
  uint16_t nextTypeId{};
  SetupData* setup{};
  RatingData* rating{};
  PersonalInfo* personal{};
  HeartRateMonitor* heartRateMonitor{};
  TrainingEntry* entryHead{};
  uint16_t selectedCount{};
  uint16_t entryCount{};
  uint16_t nextEntryId{};
  Goal* goalHead{};
  uint16_t goalCount{};
  ListIndex* index{};  // null until the first insertion
  // The file the root was loaded from, as the loader opened it; empty for a
  // root not loaded from a file. A save goes back there.
  std::string path;

  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();
};

extern Database* current_database;

// Unit names and factors chosen by select_units (for the interactive program).
extern const char* distance_unit_name;
extern const char* length_unit1_name;
extern const char* length_unit2_name;
extern const char* speed_unit_name;
extern const char* temperature_unit_name;
extern float distance_factor;
extern float length_factor1;
extern float length_factor2;
extern float speed_factor;
extern uint8_t fahrenheit;

// Empties the root and gives it a default setup record. Ends the program with
// status 1, silently, when the setup record cannot be allocated.
void init_database(Database* db);

// Releases every record the root holds and leaves it empty with no setup.
void release_database(Database* db);

// Picks the masks and output formats for the setup of current_database. A
// dateFormat outside 0-9 is used as 0 and a timeFormat outside 0-3 as 0.
void select_formats();

// Writes the separators into the setup's four masks and formats.
void apply_separators(char date_separator, char time_separator);

// Writes separator into a mask or output format, in place.
void set_separator(char* text, char separator);

// Sets the unit names and factors from the setup of current_database; any
// unit value other than 0 counts as the second unit.
void select_units();
