#include "tests/dosbox_tables/dosbox_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string_view>

#include "tests/support/process.h"

namespace haldup::testing {
namespace {

// A JSON value as the runner writes its outcomes: objects, arrays, strings,
// integers, true, false and null.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  long long number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  const Json& operator[](const std::string& key) const {
    static const Json null;
    auto it = fields.find(key);
    return it == fields.end() ? null : it->second;
  }
  bool is_null() const { return kind == Kind::kNull; }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The value that fills the whole text, or nothing when it does not parse.
  std::optional<Json> Whole() {
    Json value;
    if (!Value(value)) return std::nullopt;
    Blanks();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            char h = text_[at_++];
            code = code * 16 + static_cast<unsigned>(h >= 'a' ? h - 'a' + 10 : h >= 'A' ? h - 'A' + 10 : h - '0');
          }
          AppendUtf8(out, code);
          break;
        }
        default: out += e;
      }
    }
    return at_ < text_.size() && text_[at_++] == '"';
  }
  bool Value(Json& v) {
    Blanks();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Json::Kind::kObject;
      if (Take('}')) return true;
      do {
        std::string key;
        if (!String(key) || !Take(':') || !Value(v.fields[key])) return false;
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++at_;
      v.kind = Json::Kind::kArray;
      if (Take(']')) return true;
      do {
        v.items.emplace_back();
        if (!Value(v.items.back())) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      v.kind = Json::Kind::kString;
      return String(v.text);
    }
    if (Word("true") || Word("false")) {
      v.kind = Json::Kind::kBool;
      v.boolean = c == 't';
      return true;
    }
    if (Word("null")) return true;
    v.kind = Json::Kind::kNumber;
    bool negative = c == '-';
    if (negative) ++at_;
    size_t digits = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      v.number = v.number * 10 + (text_[at_++] - '0');
      ++digits;
    }
    if (negative) v.number = -v.number;
    return digits > 0;
  }

  std::string_view text_;
  size_t at_ = 0;
};

std::string Quoted(std::string_view bytes) {
  std::string q = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // A byte as the code point of the same number: the runner takes the
      // tail as Latin-1.
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      q += code;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

std::string Base64Decoded(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned bits = 0;
  int held = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) continue;  // '=' padding
    bits = bits << 6 | static_cast<unsigned>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return out;
}

std::string CasesJson(const std::vector<DosCase>& cases) {
  std::string json = "[";
  for (size_t i = 0; i < cases.size(); ++i) {
    const DosCase& c = cases[i];
    if (i > 0) json += ",\n";
    json += "{\"program\": " + Quoted(c.program) + ", \"tail\": " + Quoted(c.tail) +
            ", \"folder\": " + Quoted(c.folder) + ", \"stdout\": " + (c.capture_stdout ? "true" : "false") +
            ", \"screen\": {\"attribute\": " + std::to_string(c.screen.attribute) +
            ", \"row\": " + std::to_string(c.screen.row) + ", \"column\": 0}, \"machine\": " +
            (c.screen.monochrome ? "\"hercules\"" : "\"svga_s3\"") + "}";
  }
  return json + "]\n";
}

DosOutcome OutcomeOf(const Json& o) {
  DosOutcome outcome;
  outcome.ran = o["ran"].boolean;
  if (!o["status"].is_null()) outcome.status = static_cast<int>(o["status"].number);
  if (!o["kind"].is_null()) outcome.kind = static_cast<int>(o["kind"].number);
  if (!o["stdout"].is_null()) outcome.out = Base64Decoded(o["stdout"].text);
  const Json& s = o["screen"];
  if (!s.is_null()) {
    DosScreenDump dump;
    dump.mode = static_cast<int>(s["mode"].number);
    dump.columns = static_cast<int>(s["columns"].number);
    dump.rows = static_cast<int>(s["rows"].number);
    if (s["cursor"].items.size() == 2) {
      dump.cursor_row = static_cast<int>(s["cursor"].items[0].number);
      dump.cursor_column = static_cast<int>(s["cursor"].items[1].number);
    }
    dump.cells = Base64Decoded(s["cells"].text);
    outcome.screen = std::move(dump);
  }
  outcome.note = o["note"].text;
  return outcome;
}

}  // namespace

std::vector<DosOutcome> RunInDosBox(const std::string& dos_build, const std::vector<DosCase>& cases) {
  if (cases.empty()) return {};
  TempDir work;
  const std::string in = work / "cases.json";
  const std::string out = work / "outcomes.json";
  if (!WriteFile(in, CasesJson(cases))) return {};
  // A session's start, and a share for each case, as the runner allows them
  // itself, for each of the two machines.
  const int timeout_ms = 2 * (60 + 20 * static_cast<int>(cases.size())) * 1000;
  ProcessResult r = RunProcess(HALDUP_PYTHON3, {HALDUP_DOSBOX_RUN, dos_build, in, out}, work.path(), timeout_ms);
  if (r.exit_status != 0) {
    ADD_FAILURE() << "the DOSBox runner ended with status " << r.exit_status << ":\n" << r.out << r.err;
    return {};
  }
  std::optional<Json> outcomes = JsonReader(ReadFile(out)).Whole();
  if (!outcomes || outcomes->items.size() != cases.size()) {
    ADD_FAILURE() << "the DOSBox runner's outcomes do not read as one for each of " << cases.size() << " cases";
    return {};
  }
  std::vector<DosOutcome> result;
  for (const Json& o : outcomes->items) result.push_back(OutcomeOf(o));
  return result;
}

}  // namespace haldup::testing
