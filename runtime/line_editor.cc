#include "runtime/line_editor.h"

#include <algorithm>

namespace kedra {
namespace {

using host::KeyKind;

bool in_word(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The keys after which insert mode is off.
bool ends_insert_mode(KeyKind kind) {
  switch (kind) {
    case KeyKind::Left:
    case KeyKind::Right:
    case KeyKind::WordLeft:
    case KeyKind::WordRight:
    case KeyKind::Home:
    case KeyKind::End:
    case KeyKind::DeleteToEnd:
    case KeyKind::Clear:
    case KeyKind::Enter:
    case KeyKind::Ignored:
    case KeyKind::Break:
      return true;
    default:
      return false;
  }
}

}  // namespace

void LineEditor::start(Screen* view) {
  entry_.clear();
  cursor_ = 0;
  insert_ = false;
  view_ = view;
  shown_from_ = 0;
  shown_.clear();
  if (view_ != nullptr) {
    origin_ = view_->position();
    first_column_ = view_->terminal_column();
  }
}

// Enters one character as typed; false when the entry is full.
bool LineEditor::enter_character(char c) {
  if (!insert_ && cursor_ < entry_.size()) {
    entry_[cursor_++] = c;
    return true;
  }
  if (entry_.size() >= kMaxLength) return false;
  entry_.insert(cursor_++, 1, c);
  return true;
}

// Right: one character on, or a blank entered at the end; false when the
// entry is full.
bool LineEditor::right() {
  if (cursor_ < entry_.size()) {
    ++cursor_;
    return true;
  }
  return enter_character(' ');
}

// Tab: blanks up to the next multiple of eight; false when the entry fills
// up before.
bool LineEditor::tab() {
  do {
    if (!enter_character(' ')) return false;
  } while (cursor_ % 8 != 0);
  return true;
}

// The word moves: back to the start of the word before the cursor, on to
// the start of the next word.
void LineEditor::word_left() {
  while (cursor_ > 0 && !in_word(entry_[cursor_ - 1])) --cursor_;
  while (cursor_ > 0 && in_word(entry_[cursor_ - 1])) --cursor_;
}

void LineEditor::word_right() {
  while (cursor_ < entry_.size() && in_word(entry_[cursor_])) ++cursor_;
  while (cursor_ < entry_.size() && !in_word(entry_[cursor_])) ++cursor_;
}

LineEditor::Outcome LineEditor::press(host::Key key) {
  const std::string before = entry_;
  const std::size_t cursor_before = cursor_;
  if (ends_insert_mode(key.kind)) insert_ = false;
  bool refused = false;
  Outcome outcome = Outcome::Editing;
  switch (key.kind) {
    case KeyKind::Character:
      refused = !enter_character(key.character);
      break;
    case KeyKind::Insert:
      insert_ = !insert_;
      break;
    case KeyKind::Backspace:
      if (cursor_ > 0) {
        entry_.erase(--cursor_, 1);
      } else if (!entry_.empty()) {
        entry_.erase(0, 1);
      }
      break;
    case KeyKind::Delete:
      if (cursor_ < entry_.size()) entry_.erase(cursor_, 1);
      break;
    case KeyKind::Left:
      if (cursor_ > 0) --cursor_;
      break;
    case KeyKind::Right:
      refused = !right();
      break;
    case KeyKind::WordLeft:
      word_left();
      break;
    case KeyKind::WordRight:
      word_right();
      break;
    case KeyKind::Home:
      cursor_ = 0;
      break;
    case KeyKind::End:
      cursor_ = entry_.size();
      break;
    case KeyKind::DeleteToEnd:
      entry_.erase(cursor_);
      break;
    case KeyKind::Clear:
      entry_.clear();
      cursor_ = 0;
      break;
    case KeyKind::Tab:
      refused = !tab();
      break;
    case KeyKind::Enter:
      outcome = Outcome::Enter;
      break;
    case KeyKind::Break:
      outcome = Outcome::Break;
      break;
    case KeyKind::Ignored:
    case KeyKind::Function:
    case KeyKind::Continued:
    case KeyKind::ContinuedInPlace:
    case KeyKind::Resized:
      break;
    case KeyKind::Refused:
      refused = true;
      break;
  }
  if (refused) outcome = Outcome::Beep;
  if (view_ != nullptr && view_->dumb()) {
    const bool ends = outcome == Outcome::Enter || outcome == Outcome::Break;
    show_in_row(ends ? entry_.size() : cursor_);
  } else if (view_ != nullptr) {
    show(before, cursor_before);
    if (outcome == Outcome::Enter || outcome == Outcome::Break) {
      place_view_cursor(entry_.size(), true);
    }
  }
  return outcome;
}

void LineEditor::show_again() {
  if (view_ == nullptr) return;
  origin_ = view_->position();
  if (view_->dumb()) {
    // The row was not erased: it is drawn whole, and what it showed
    // beyond is blanked out.
    first_column_ = view_->terminal_column();
    shown_.assign(shown_.size(), '\0');
    return show_in_row(cursor_);
  }
  view_->write(entry_);
  place_view_cursor(cursor_, false);
}

// Where entry position `at` stands on the view, counting a position behind
// column 80 as column 1 of the next row.
Screen::Position LineEditor::view_position(std::size_t at) const {
  const std::size_t offset = origin_.count + at;
  return {origin_.row + static_cast<long>(offset / Screen::kWidth), offset % Screen::kWidth};
}

// Puts the view's cursor at entry position `at`. A position in column 1 of a
// row that the screen has not reached yet (or any such position, when
// `just_past_80` asks for it) is reached by writing the character before it
// again, which leaves the cursor just past column 80 as typing does.
void LineEditor::place_view_cursor(std::size_t at, bool just_past_80) {
  const Screen::Position target = view_position(at);
  const Screen::Position now = view_->position();
  if (target.count == 0 && at > 0 && (just_past_80 || target.row > view_->last_row())) {
    if (now == Screen::Position{target.row - 1, Screen::kWidth}) return;
    place_view_cursor(at - 1, false);
    view_->write(entry_.substr(at - 1, 1));
    return;
  }
  if (now == target) return;
  if (target.count == 0 && now == Screen::Position{target.row - 1, Screen::kWidth}) return;
  view_->move_to(target.row, target.count);
}

// The entry in the rest of the row from where it begins, the last column
// left free so that the terminal never wraps: all of it where it fits, else
// the part around the cursor (`at`), moved on as little as keeps the cursor
// in view. The row is drawn again from the first column that changes,
// blanks cover what it showed before, and Backspace takes the cursor back.
void LineEditor::show_in_row(std::size_t at) {
  const std::size_t room = std::max<std::size_t>(
      view_->columns() > first_column_ + 1 ? view_->columns() - first_column_ - 1 : 1, 1);
  if (at < shown_from_) shown_from_ = at;
  if (at >= shown_from_ + room) shown_from_ = at - room + 1;
  shown_from_ = std::min(shown_from_, entry_.size() + 1 > room ? entry_.size() + 1 - room : 0);
  const std::string shown = entry_.substr(shown_from_, room);
  if (shown != shown_) {
    std::string drawn = shown;
    const std::size_t covered = std::min(shown_.size(), room);
    if (drawn.size() < covered) drawn.append(covered - drawn.size(), ' ');
    // From the first column that changes on.
    const auto first = static_cast<std::size_t>(
        std::mismatch(drawn.begin(), drawn.end(), shown_.begin(), shown_.end()).first -
        drawn.begin());
    view_->move_to(origin_.row, origin_.count + first);
    view_->write(std::string_view(drawn).substr(first));
    shown_ = shown;
  }
  view_->move_to(origin_.row, origin_.count + (at - shown_from_));
}

void LineEditor::show(const std::string& before, std::size_t cursor_before) {
  if (before != entry_) {
    const auto diff = std::mismatch(before.begin(), before.end(), entry_.begin(), entry_.end());
    const auto first = static_cast<std::size_t>(diff.second - entry_.begin());
    place_view_cursor(first, false);
    view_->write(std::string_view(entry_).substr(first));
    if (before.size() > entry_.size())
      view_->write(std::string(before.size() - entry_.size(), ' '));
  } else if (cursor_before == cursor_) {
    return;
  }
  place_view_cursor(cursor_, false);
}

}  // namespace kedra
