// The record types of a training database. Text fields are fixed arrays of
// their capacity plus a terminator: the reader pads them with blanks, and the
// padding takes part in the list order and in the output. Heap texts
// (descriptions, rating texts) and a bike's sub-records are owned by their
// record through owning pointers; list links stay plain pointers, because the
// root owns every list (see db/lists.h).
#pragma once

#include <cstdint>
#include <memory>

#include "db/text_store.h"
#include "util/date.h"

struct PersonalInfo {
  char name[41];
  char address[41];
  char phone[21];
  uint16_t birthYear;
  int16_t sex;  // the binary form keeps only whether it equals 1
  float height;
};

struct HeartRateMonitor {
  char name[21];
  char serialNumber[21];
  uint32_t features;
  int16_t valueL;
};

// The rating scale: one text of 20 characters (blank-padded) per step from
// low upward. All texts lie in textBlock; texts[i] points into it.
struct RatingData {
  int16_t low;
  int16_t high;
  int16_t count;  // high - low + 1 when texts is set, else 0
  std::unique_ptr<char*[]> texts;
  std::unique_ptr<char[]> textBlock;
};

struct CalendarEntry {
  CalendarEntry* self;
  Date date;
  uint8_t flags;
  char text[41];
  CalendarEntry* next;
};

struct BikeComputer {
  char brand[31];
  char model[31];
  char serialNumber[21];
  float pairZ[2];  // the first lies strictly between 99.9 and 999.9
  uint32_t options;
};

struct GearTable {
  uint16_t frontCount;  // at most 4
  uint16_t rearCount;   // at most 9
  float valueG;
  uint16_t front[4];
  uint16_t rear[9];
};

struct Bike {
  Bike* self;
  uint16_t id;
  uint8_t flags;
  char name[21];
  char brand[41];
  char model[41];
  char serialNumber[21];
  float valueS;
  uint16_t pairY[2];
  uint32_t attributes;
  int16_t descriptionLines;
  HeapText description;  // lines joined by '\n', or null
  std::unique_ptr<BikeComputer> computer;
  std::unique_ptr<GearTable> gears;
  Bike* next;
};

struct Trail {
  Trail* self;
  uint16_t id;
  uint8_t flags;
  char name[41];
  char textM[41];
  float pairA[2];
  float valueA;
  float length;  // -1.0 when the text gives none
  uint16_t valueS;
  uint8_t flagM;
  int16_t descriptionLines;
  HeapText description;
  Trail* next;
};

struct TrainingType {
  TrainingType* self;
  uint16_t id;
  uint8_t flags;
  char name[21];
  float tripleV[3];  // each -1.0 when the text gives none
  uint16_t pairZ[2];
  float pairH[2];
  int16_t descriptionLines;
  HeapText description;
  TrainingType* next;
};

struct TrainingEntry {
  TrainingEntry* self;
  uint8_t selected;
  uint16_t id;
  Date date;
  uint16_t refIds[3];  // bike, trail, training type
  uint16_t ratingIndex;  // 0-based step of the rating scale
  float time;
  float odometer[2];
  float distance;
  float valueA;
  float correction;
  int16_t pairZ[2];
  float tripleH[3];
  struct {
    uint16_t first;
    uint16_t second;
    int16_t third;
  } tripleR;
  float pairT[2];
  uint32_t flags;
  int16_t descriptionLines;
  HeapText description;
  TrainingEntry* prev;
  TrainingEntry* next;
};

// Types 1, 2 and 4 hold two dates, type 3 two year-and-week pairs; both
// forms share one place, as the type says which one holds.
struct Goal {
  Goal* self;
  int16_t type;
  char name[13];
  uint16_t refIds[4];  // used ones first; the first 0 ends the list
  float target;
  union {
    struct {
      Date startDate;
      Date endDate;
    } dates;
    int16_t weekPeriod[4];  // year, week, year, week
  } period;
  int16_t valueC;  // used by type 2 only
  Goal* next;
};

static_assert(sizeof(PersonalInfo::name) == 41 && sizeof(PersonalInfo::phone) == 21);
static_assert(sizeof(HeartRateMonitor::name) == 21 && sizeof(CalendarEntry::text) == 41);
static_assert(sizeof(Bike::name) == 21 && sizeof(Bike::brand) == 41);
static_assert(sizeof(BikeComputer::brand) == 31 && sizeof(BikeComputer::serialNumber) == 21);
static_assert(sizeof(Trail::name) == 41 && sizeof(Trail::textM) == 41);
static_assert(sizeof(TrainingType::name) == 21 && sizeof(Goal::name) == 13);
static_assert(sizeof(Goal::period) == 8);
