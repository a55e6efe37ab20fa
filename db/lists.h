// Builders, sorted insertions and releases of the database records. Builders
// give a record its starting values and never return null: a failed
// allocation ends the program through out_of_memory. Insertions link a
// finished record into the list of current_database at the place its order
// demands (names byte by byte as stored, dates by date_compare; a record goes
// after every record with an equal key), count it and set `modified`. They
// cost O(1) for records arriving in order or in reverse order and O(log n)
// otherwise, through search aids kept in the root.
#pragma once

#include "db/database.h"

PersonalInfo* new_personal_info();
HeartRateMonitor* new_heart_rate_monitor();  // texts empty, features 0, valueL 0
RatingData* new_rating();                    // low, high, count 0, no texts
CalendarEntry* new_calendar_entry();         // date 0-0-0, flags 0, text empty
BikeComputer* new_bike_computer();           // texts empty, pairZ 0.0, 0.0, options 0
GearTable* new_gear_table();                 // all zero
Bike* new_bike();
Trail* new_trail();
TrainingType* new_training_type();
TrainingEntry* new_training_entry();  // also id 0, correction 1.0, flags 0
Goal* new_goal();

// Allocates a heap text of size bytes, all NUL; ends through out_of_memory.
HeapText new_heap_text(size_t size);

void insert_calendar_entry(CalendarEntry* entry);
int insert_training_entry(TrainingEntry* entry);  // always 1; also sets modified
void insert_bike(Bike* bike);
void insert_trail(Trail* trail);
void insert_training_type(TrainingType* type);
void insert_goal(Goal* goal);

// Release a record that is in no list, with everything it owns.
void free_calendar_entry(CalendarEntry* entry);
void free_training_entry(TrainingEntry* entry);
void free_bike(Bike* bike);
void free_trail(Trail* trail);
void free_training_type(TrainingType* type);
void free_goal(Goal* goal);
