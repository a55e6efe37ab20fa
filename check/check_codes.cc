// The table of the checker's codes.
#include "check/check_codes.h"

namespace {

// One-letter spellings keep the severity column of the table narrow; the unnamed namespace
// confines them to this file.
constexpr CheckSeverity E = CheckSeverity::ERROR;
constexpr CheckSeverity W = CheckSeverity::WARNING;

// A row's position is its key: check_code_info indexes by the enumerator's value and never
// searches. A new kind therefore needs its enumerator and its row at the same position in both
// lists, with MORE_FINDINGS kept last, because the array's size is computed from it. The number in
// an id plays no part in the lookup and may skip values, as from Z208 to Z210. The array has
// static storage, so references and pointers to its rows stay valid for the whole run.
constexpr CheckCodeInfo TABLE[CHECK_CODE_TOTAL] = {
    {CheckCode::HEADER_UNREADABLE, "Z101", "header-unreadable",
     "a header line does not hold the values it must", E},
    {CheckCode::HEADER_COUNT, "Z102", "header-count",
     "a section holds another number of records than the header announces", E},
    {CheckCode::HEADER_PRESENCE, "Z103", "header-presence",
     "a single record is there though not announced, or announced though not there", E},
    {CheckCode::HEADER_NEXT_ID, "Z104", "header-next-id",
     "a next free identifier of header line 4 is not above every identifier in use", W},
    {CheckCode::VALUE_TRAILING, "Z201", "value-trailing",
     "characters follow the number(s) of a value", E},
    {CheckCode::VALUE_NOT_NUMBER, "Z202", "value-not-number", "a value is not a number", E},
    {CheckCode::VALUE_RANGE, "Z203", "value-range", "a number does not fit its field", E},
    {CheckCode::VALUE_MISSING, "Z204", "value-missing",
     "a tuple or list has fewer values than it must", E},
    {CheckCode::VALUE_TOO_MANY, "Z205", "value-too-many",
     "a tuple or list has more values than it may", E},
    {CheckCode::VALUE_EMPTY, "Z206", "value-empty", "a key has no value", E},
    {CheckCode::DATE_DASHES, "Z207", "date-dashes",
     "a date written with '-' between its numbers instead of ','", E},
    {CheckCode::DATE_NONE, "Z208", "date-none", "a date that does not exist", E},
    {CheckCode::QUOTE_NOT_OPENED, "Z210", "quote-not-opened",
     "a text value does not begin with '\"'", E},
    {CheckCode::QUOTE_TO_END, "Z211", "quote-to-end",
     "a quoted text runs to the end of the file", E},
    {CheckCode::QUOTE_RUNS_ON, "Z212", "quote-runs-on",
     "a quoted text runs on into further keys (a closing quote or ',' lost)", E},
    {CheckCode::TEXT_TOO_LONG, "Z213", "text-too-long",
     "a text is longer than its field; the rest is dropped", E},
    {CheckCode::TUPLE_NOT_OPENED, "Z214", "tuple-not-opened",
     "a tuple value does not begin with '('", E},
    {CheckCode::TUPLE_TO_END, "Z215", "tuple-to-end", "a tuple runs to the end of the file",
     E},
    {CheckCode::TUPLE_RUNS_ON, "Z216", "tuple-runs-on",
     "a tuple's ')' is not followed by a separator", E},
    {CheckCode::TUPLE_NOT_CLOSED, "Z217", "tuple-not-closed",
     "a tuple has no closing ')' on its line", E},
    {CheckCode::DECIMAL_COMMA, "Z218", "decimal-comma",
     "a number written with a decimal comma", E},
    {CheckCode::LIST_NOT_OPENED, "Z219", "list-not-opened",
     "a goal's list of references without its '('", E},
    {CheckCode::GEARS_UNPARSED, "Z220", "gears-unparsed",
     "a bike's gear table does not parse", E},
    {CheckCode::GEARS_LAST_TOOTH, "Z221", "gears-last-tooth",
     "the last tooth count of a gear table is read as 0", E},
    {CheckCode::GOAL_WEEK, "Z222", "goal-week", "a goal's week that its year does not have", E},
    {CheckCode::RATING_SCALE, "Z223", "rating-scale",
     "an entry's rating lies outside the rating scale", E},
    {CheckCode::RECORD_AFTER_SECTIONS, "Z301", "record-after-sections",
     "a record after the last section the header announces", E},
    {CheckCode::KEY_AGAIN, "Z302", "key-again", "a key given twice in one record", E},
    {CheckCode::KEY_UNKNOWN, "Z303", "key-unknown", "a key the record does not take", E},
    {CheckCode::BRACE_STRAY, "Z304", "brace-stray", "a '{' among the fields of a record", E},
    {CheckCode::BRACE_RUN_INTO, "Z305", "brace-run-into",
     "a record runs into the next one (its '}' lost)", E},
    {CheckCode::RECORD_OPEN, "Z306", "record-open",
     "a record not closed before the end of the file", E},
    {CheckCode::RECORD_DROPPED, "Z307", "record-dropped",
     "a record without its identifier, which the reader drops", E},
    {CheckCode::BIKE_DROPPED, "Z308", "bike-dropped",
     "a bike without its identifier or name, which the reader drops", E},
    {CheckCode::GOAL_DROPPED, "Z309", "goal-dropped",
     "a goal of no known type or without a name, which the reader drops", E},
    {CheckCode::NOTE_DROPPED, "Z310", "note-dropped",
     "a calendar note with neither date nor text, which the reader drops", E},
    {CheckCode::RATING_ORDER, "Z311", "rating-order",
     "the rating record's d= before its l= and h=, or h= below l=", E},
    {CheckCode::FILE_ENDS, "Z312", "file-ends", "the file ends where a record should begin", E},
    {CheckCode::FIELDS_OUTSIDE, "Z313", "fields-outside",
     "fields outside any record (a record's '{' lost)", E},
    {CheckCode::EQUALS_FIRST, "Z314", "equals-first",
     "a line that begins with '=' (its key lost)", E},
    {CheckCode::TEXT_BETWEEN, "Z315", "text-between",
     "text between two fields that the reader passes over", E},
    {CheckCode::COMPUTER_DROPPED, "Z316", "computer-dropped",
     "a bike computer without a usable z=, which the reader drops", E},
    {CheckCode::ID_AGAIN, "Z401", "id-again", "an identifier used by two records of a section",
     E},
    {CheckCode::REFERENCE_MISSING, "Z402", "reference-missing",
     "an entry refers to a bike, trail or training type that does not exist", E},
    {CheckCode::BYTE_DROPPED, "Z501", "byte-dropped",
     "a byte of a description outside the code page, which the reader drops", E},
    {CheckCode::BLOCK_LINES, "Z502", "block-lines", "a description with too many lines", E},
    {CheckCode::BLOCK_WIDTH, "Z503", "block-width", "a description line too long", E},
    {CheckCode::FILE_UTF8, "Z504", "file-utf8",
     "the file is saved as UTF-8, not in code page 865", E},
    {CheckCode::MORE_FINDINGS, "Z901", "more-findings",
     "a line has more findings than are shown", E},
};

// Compares each row's code with its index while compiling. Only the code column is looked at: an
// id or name that is mistyped or used twice still compiles, so those need care by hand.
constexpr bool in_order() {
  for (int i = 0; i < CHECK_CODE_TOTAL; ++i) {
    // Swapping the rows of KEY_AGAIN (27) and KEY_UNKNOWN (28) fails at i = 27, where the row
    // holds 28. A row left out fails too: the rows after it move up by one, and the unfilled last
    // element is zero-initialised, so its code is 0 instead of its index.
    if (static_cast<int>(TABLE[i].code) != i) return false;
  }
  return true;
}
// Stops the build on a misplaced or missing row, which would otherwise give findings the id,
// meaning and severity of another kind. Surplus rows never get this far, as the array's fixed size
// already rejects them.
static_assert(in_order(), "one row per code, in the order of the codes");

}  // namespace

// The enumerator's value is the index: VALUE_RANGE is the seventh enumerator, value 6, and row 6
// is "Z203". There is no bounds check, so the argument must be one of the declared enumerators; a
// number cast to CheckCode from elsewhere has to be checked against CHECK_CODE_TOTAL first.
const CheckCodeInfo& check_code_info(CheckCode code) { return TABLE[static_cast<int>(code)]; }

// Points at the first row. No end marker follows the last one, so a caller walks exactly
// CHECK_CODE_TOTAL rows. The table is constant and stays owned by this file; nothing is to be
// freed.
const CheckCodeInfo* check_code_table() { return TABLE; }
