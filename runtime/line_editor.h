// The editing of one entry: keys in, the entry and its cursor out, and, when
// the entry is shown, the screen changes that show it.
//
// The entry holds at most 255 characters; the cursor runs from 0 (before
// the first character) to the entry's length. An edit redraws the entry from
// the first changed character on, blanks out what the old entry left behind
// and puts the cursor back, all in the screen's byte buffer. On a dumb
// terminal, which cannot go back to a row above, the entry is shown in the
// rest of the prompt's row: where it does not fit, the part around the
// cursor.
#pragma once

#include <cstddef>
#include <string>

#include "host/key.h"
#include "runtime/screen.h"

namespace kedra {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  enum class Outcome {
    Editing,  // go on reading keys
    Beep,     // the key was refused; the caller sounds the bell
    Enter,    // the entry is complete; the view's cursor stands behind it
    Break,    // Ctrl-C; the view's cursor stands behind the entry
  };

  // Starts a new entry at the view's cursor: empty, cursor 0, insert mode
  // off. `view` may be null when the entry is not shown.
  void start(Screen* view);
  Outcome press(host::Key key);
  // Shows the whole entry anew from the view's cursor, where the entry now
  // begins, and puts the cursor back at the editor's cursor; for a redraw.
  void show_again();

  const std::string& entry() const { return entry_; }
  std::size_t cursor() const { return cursor_; }

 private:
  bool enter_character(char c);
  bool right();
  bool tab();
  void word_left();
  void word_right();
  void show(const std::string& before, std::size_t cursor_before);
  void show_in_row(std::size_t at);
  void place_view_cursor(std::size_t at, bool just_past_80);
  Screen::Position view_position(std::size_t at) const;

  std::string entry_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  Screen* view_ = nullptr;
  Screen::Position origin_;
  // On a dumb terminal: the terminal column where the entry begins, the
  // first character shown, and what the row shows of the entry.
  std::size_t first_column_ = 0;
  std::size_t shown_from_ = 0;
  std::string shown_;
};

}  // namespace kedra
