/*
 * Turns the format and unit numbers of a database's setup into what the program works with:
 * pointers to shared mask and format texts, and global unit names and factors. init_database fills
 * a new setup with defaults and runs both select functions on it. They read the setup of
 * current_database, so they must run again after its numbers change, and select_formats must run
 * before apply_separators, which writes through the pointers it sets.
 */
#include <new>

#include "db/database.h"
#include "port/process.h"

Database* current_database = nullptr;

const char* distance_unit_name = nullptr;
const char* length_unit1_name = nullptr;
const char* length_unit2_name = nullptr;
const char* speed_unit_name = nullptr;
const char* temperature_unit_name = nullptr;
float distance_factor = 1.0f;
float length_factor1 = 1.0f;
float length_factor2 = 1.0f;
float speed_factor = 1.0f;
uint8_t fahrenheit = 0;

namespace {

// The masks and output formats are program-wide texts that apply_separators
// rewrites in place; the setup points at these entries, not at copies.
char date_mask_0[] = "##-aaa-####";
// Writable arrays, since a string literal must not be changed. Mask and format of the same number
// describe one layout: aaa in the mask stands where the format has %s.
char date_mask_1[] = "##-##-####";
char date_mask_2[] = "##-##-##";
char date_mask_3[] = "aaa-##-####";
char date_mask_4[] = "aaa-##-##";
char date_format_0[] = "%2.2d-%s-%4.4d";
char date_format_1[] = "%2.2d-%2.2d-%4.4d";
char date_format_2[] = "%2.2d-%2.2d-%2.2d";
char date_format_3[] = "%s-%2.2d-%4.4d";
char date_format_4[] = "%s-%2.2d-%2.2d";
char* const date_masks[5] = {date_mask_0, date_mask_1, date_mask_2, date_mask_3, date_mask_4};
char* const date_formats[5] = {date_format_0, date_format_1, date_format_2, date_format_3,
                               date_format_4};
// Maps the ten date format numbers to the five layouts; formats 2 and 4, for example, both use
// layout 1.
const int16_t date_layouts[10] = {0, 0, 1, 2, 1, 3, 3, 2, 4, 4};

char time_mask_0[] = "##:##:## l";
char time_mask_1[] = "##:##:##";
char time_mask_2[] = "##:## l";
char time_mask_3[] = "##:##";
char time_format_0[] = "%2.2d:%2.2d:%2.2d%s";
char time_format_1[] = "%2.2d:%2.2d:%2.2d";
char time_format_2[] = "%2.2d:%2.2d%s";
char time_format_3[] = "%2.2d:%2.2d";
char* const time_masks[4] = {time_mask_0, time_mask_1, time_mask_2, time_mask_3};
char* const time_formats[4] = {time_format_0, time_format_1, time_format_2, time_format_3};

// Spelled out as single characters because C and F are hex digits and would be read as part of the
// escape in a string.
const char celsius_name[] = {'\xF8', 'C', '\0'};  // 0xF8: the degree sign of the PC set
const char fahrenheit_name[] = {'\xF8', 'F', '\0'};
constexpr double miles_per_km = 0.621371192;
constexpr double feet_per_metre = 3.280839895;

float factor(int16_t unit, double second) {
  return static_cast<float>(unit == 0 ? 1.0 : second);
}

}  // namespace

void init_database(Database* db) {
  release_database(db);
  db->self = db;
  db->name[0] = '\0';
  auto* setup = new (std::nothrow) SetupData{};
  // Ends the program when memory runs out, so no caller sees a database without a setup.
  if (setup == nullptr) process_exit(1);
  db->setup = setup;
  setup->self = setup;
  setup->dateFormat = 0;
  setup->dateSeparator = '-';
  setup->timeFormat = 0;
  setup->timeSeparator = ':';
  setup->options = DEFAULT_OPTIONS;
  // The select functions take no argument, so db is made current for the two calls and the former
  // database, possibly null, is put back afterwards.
  Database* saved = current_database;
  current_database = db;
  select_formats();
  select_units();
  current_database = saved;
}

namespace {

// A format number outside its table is taken as the default format 0, so a
// damaged header never indexes outside the tables.
int16_t date_format_index(int16_t n) { return (n >= 0 && n <= 9) ? n : 0; }
// The upper bounds here and above are the last indexes of the tables, so they must change along
// with the table sizes.
int16_t time_format_index(int16_t n) { return (n >= 0 && n <= 3) ? n : 0; }

}  // namespace

void select_formats() {
  SetupData* s = current_database->setup;
  int16_t date_format = date_format_index(s->dateFormat);
  int16_t time_format = time_format_index(s->timeFormat);
  s->dateLayout = date_layouts[date_format];
  s->dateInputMask = date_masks[s->dateLayout];
  s->dateOutputFormat = date_formats[s->dateLayout];
  s->timeInputMask = time_masks[time_format];
  s->timeOutputFormat = time_formats[time_format];
}

// Changes only the selected texts; after another format is chosen, the separators have to be
// applied again.
void apply_separators(char date_separator, char time_separator) {
  SetupData* s = current_database->setup;
  set_separator(s->dateInputMask, date_separator);
  set_separator(s->dateOutputFormat, date_separator);
  set_separator(s->timeInputMask, time_separator);
  set_separator(s->timeOutputFormat, time_separator);
}

void set_separator(char* text, char separator) {
  if (text[0] == '%') {
    for (char* p = text; *p; ++p) {
      // Only a character between two conversions is replaced: with '/', "%2.2d-%s-%4.4d" becomes
      // "%2.2d/%s/%4.4d". The end of the text and a directly following conversion, as in
      // "%2.2d%s", are left alone.
      if ((*p == 'd' || *p == 's') && p[1] != '\0' && p[1] != '%') {
        p[1] = separator;
        ++p;
      }
    }
    return;
  }
  for (char* p = text; *p; ++p) {
    // The separator must not be one of these four characters itself, or a later call would no
    // longer find its place.
    if (*p != '#' && *p != 'a' && *p != 'l' && *p != ' ') *p = separator;
  }
}

void select_units() {
  const SetupData* s = current_database->setup;
  // Any nonzero unit value counts as the second unit, as the binary
  // writer's metric bytes do.
  distance_unit_name = s->distanceUnit == 0 ? "km" : "miles";
  length_unit1_name = s->lengthUnit1 == 0 ? "meter" : "feet";
  length_unit2_name = s->lengthUnit2 == 0 ? "meter" : "feet";
  speed_unit_name = s->speedUnit == 0 ? "km/h" : "mph";
  temperature_unit_name = s->temperatureUnit == 0 ? celsius_name : fahrenheit_name;
  distance_factor = factor(s->distanceUnit, miles_per_km);
  length_factor1 = factor(s->lengthUnit1, feet_per_metre);
  length_factor2 = factor(s->lengthUnit2, feet_per_metre);
  // The distance factor serves for speed too, as the hour is the same in both units: 100 km/h
  // gives about 62.1 mph.
  speed_factor = factor(s->speedUnit, miles_per_km);
  fahrenheit = s->temperatureUnit != 0;
}
