// The console: where lines are read from and where text is written.
//
// Input is a stack of sources: standard input at the bottom, a macro file per
// macro level, or the terminal /dev/tty after an end of input.  A source that
// cannot be opened reads as an end of input.  Output goes to standard output
// and is flushed before every read, so that a prompt shows before the wait.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace xov {

enum class ReadStatus { ok, eof, error };

// Writes text with no line end.
void out(std::string_view text);
// Writes text and a line end.
void outln(std::string_view text = {});
// Sends out the line still being written (a prompt without its line end
// waits for the read that answers it, so that a question no longer read
// is not shown again).  Done before every read, and before the program
// hands the terminal to another (a shell line) or ends.
void flush_output();

// While a hold lives, what its thread writes with out and outln is kept in
// its text instead of going to the output.  Work done on several threads
// holds its lines, so that none of them reaches the output out of order.
struct OutputHold {
    std::string text;
    OutputHold();
    ~OutputHold();
    OutputHold(const OutputHold&) = delete;
    OutputHold& operator=(const OutputHold&) = delete;

private:
    OutputHold* prev_;  // the hold this one stands inside of
};

// Reads one line from the current input source, cut or blank-padded to width
// characters.  Nothing goes to the history file.
ReadStatus read_raw(std::string& line, int width);

// Reads one answer line of width characters from the command input and
// writes it to the history file (full width, blanks kept).
ReadStatus read_answer(std::string& line, int width);

// A question is never asked for ever.  The text written since the last
// read (the message of an answer that did not read left out) is the
// question, its last line the prompt; when the same question comes again
// right after a blank answer (nothing was offered, or the offer was
// refused), or the same prompt a fourth time in a row after answers that
// did not read or were refused (answer_refused), it is not read: the line
// below is printed and the read ends as an end of input, which ends the
// command.  So Enter shows a question at most twice in a row, and no
// question is read more than three times in a row.
// The script's next line is never taken for an answer to such a question.
inline constexpr const char* kNoUsableAnswer = "  *** no usable answer: the command ends here ***";
// The message printed for an answer that does not read (free form).
inline constexpr const char* kInputError = "     ++++ input ERROR, try again ++++   ";

// Whether the last answer read was blank (Enter alone).
bool answer_was_blank();

// For a question whose answer has just been refused: when the answer was
// blank (the question offers nothing usable), prints kNoUsableAnswer and
// gives true, and the caller ends its command instead of asking again;
// otherwise the refusal counts as answer_refused does.
bool blank_refused();

// The answer just read was taken: a question of the same text that comes
// next is a new one (the same question for the next window or object),
// not the last one asked again.
void answer_taken();

// Prints kNoUsableAnswer and ends the command: its later questions read
// nothing (an end of input) until the next command line is read, so that
// the script's next line is the next command.
void no_usable_answer();

// Whether the command was ended so (no_usable_answer): a command that
// keeps its results at an end of input writes nothing then.
bool command_ended();

// The answer just read was refused (it read, but names nothing the
// question can take): the question, asked again, counts as asked again
// after an answer that did not read.  Printing kInputError does the same.
void answer_refused();

// While one lives, the reads are of command lines at a prompt (the
// command level's and the sub-levels'): they are asked again as often as
// the user likes and start every question afresh.
struct CommandRead {
    CommandRead();
    ~CommandRead();
    CommandRead(const CommandRead&) = delete;
    CommandRead& operator=(const CommandRead&) = delete;
};

// The history file fort.<idhis>: one record per line, written when the
// parameter idhis is above 0.  The first record of a run starts the file
// afresh; a record that cannot be written prints the checked writer's
// failure line and leaves the file as it was (a file of an earlier run
// keeps its name), and no more records go to that unit.
void hist_write(std::string_view record);
// Ends the history file of this run (the next record starts fort.<idhis>
// afresh).
void hist_close();

// Input sources.
// Replaces the current source by the terminal /dev/tty; when it cannot be
// opened, the source reads as ended.
void input_reopen_tty();
// Puts a macro file on top of the input stack; false when it cannot be
// opened or read (a folder).
bool input_push_file(const std::string& path);
// True when the top source failed to read: it reads as ended, and its
// macro level, or with none the program, is to end.
bool input_failed();
// Why the top source failed to read ("is a directory", ...), or empty.
std::string input_failure();
// Ends the top source and returns to the one below it.  The bottom source
// stays (it is reopened on the terminal instead).
void input_pop();
// Number of sources above the bottom one.
int input_depth();

// For tests: reads from `in` as the bottom source (nothing above it) and
// writes to `out`; null restores standard input or standard output.
void console_reset_for_test(std::FILE* in, std::FILE* out);

}  // namespace xov
