/*
 * Turns the command line into the Options the simulator runs on, and holds the help text.
 * ParseOptions walks the arguments once, writes each value straight into the caller's object and
 * stops at the first error, so after kError that object may be partly filled. Checks that involve
 * two options wait until the walk is over. The last step settles the version answer: VersionBytes
 * composes it while kind and version still hold what was given, the result is frozen as the exact
 * text, and kind is then derived from it.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace sim {

// A raw string: backslashes and quotes stand as typed, a comment inside would be printed, and the
// text ends at the first closing parenthesis followed by a double quote. The defaults quoted here
// are copies, for instance port 1688 and 30000 ms, which the member initialisers of Options set;
// change both together.
const char kHelpText[] = R"(usage: scale-sim (--tcp ADDR | --serial PATH) [options]

Plays one scale for the tests: answers each command frame with a reply frame.

Link:
  --tcp ADDR            listen on the IPv4 address ADDR; connections are served one
                        after another, each until the peer closes it
  --port N              TCP port (default 1688)
  --serial PATH         talk on a serial device or pty end (19200 8N1, raw)

Version answer (command 0x2C):
  --kind K              kind letter (default a)
  --version N           version text after the kind (default 100): text "K N",
                        padded with spaces to 8 bytes
  --version-text TEXT   the exact 8 bytes of text (padded with spaces or cut)
  --version-hex HEX     the exact bytes as hex (padded with 0x00 or cut)
  --refuse-version      answer status 3
  --silent-version      never answer

Files:
  --log FILE            one line per received frame: its logical bytes in hex;
                        a frame that is no clean nibble text: "RAW" and the hex
                        of its characters
  --store FILE          what the scale holds, rewritten after every change
  --ready FILE          created once listening / the device is open
  --upload FILE         records served to the upload command 0x31: one record
                        a line, in hex (blank lines and lines from # ignored)
  --upload-endless      an endless store instead: every upload request gets
                        exactly the count asked, at any index; kind d: 31-byte
                        sale records with the index as record number and long C,
                        other kinds: 12-byte statistics records, long K the index
                        and long M 100 * index + 25; the store shows uploads 65535

Life:
  --idle-exit MS        exit after MS without traffic (default 30000; 0 never)
                        it also exits on SIGTERM and SIGINT

Faults (repeatable):
  --fault KIND[:KEY=VALUE,...]
    cmd=C               only frames of this command code (0x30 or 48)
    frame=N|N-M|N-      only the N-th received frame (every receipt counts, from 1)
    count=K             only the first K receipts of each distinct frame
    refuse[:status=S]   answer status S (default 3), do not execute the frame
    late:ms=D           answer D ms later
    silent              never answer, do not execute the frame
    split[:bytes=N|:sizes=A+B+..][,gap=MS]
                        reply in pieces of N bytes (default 1) or of the sizes
                        given (the rest as one last piece), MS apart (default 20)
    stray[:text=T|:hex=H]   bytes before the reply's STX (default "@@")
    trail[:text=T|:hex=H]   bytes after the reply's ETX (default "@@")
    badsum              the reply's checksum is one off
    short:bytes=N       the reply keeps only its first N logical bytes (and a
                        right checksum)
    close               close the connection instead of answering (on a serial
                        line: silent); do not execute the frame
    again[:ms=D][,status=S]
                        a second, clean reply D ms (default 20) after the first
                        is out, status S (default the first's); the frame is
                        executed when either reply carries status 0
    ahead[:gap=MS][,text=T|hex=H]
                        first a malformed frame (the reply with a wrong checksum,
                        or STX T ETX) as a write of its own, the reply MS later
                        (default 20)
    flood[:ms=D][,stx][,text=T]
                        instead of answering, junk as fast as the link takes it
                        for D ms (default 3500): T repeated (default "@A..Z[\]^_";
                        no STX, no ETX), with stx after one STX; do not execute

Exit status: 0 after SIGTERM or the idle time, 1 on a failure, 2 on a bad command line.
)";

namespace {

// Accepts a decimal number that fills the text to its end and lies in min..max; *out is written on
// success alone. strtol reports overflow through errno but does not clear it on success, hence the
// reset. The end pointer catches trailing characters: "80x" stops at the x and fails. Empty text
// needs its own test, since strtol would return 0 with end at the terminator, which looks like a
// valid 0.
bool ParseInt(const std::string& text, long min, long max, long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

// resize cuts after 8 bytes or appends the fill, so the result has 8 bytes for any input, an empty
// one included.
Bytes Fit(Bytes bytes, uint8_t fill) {
  bytes.resize(8, fill);
  return bytes;
}

}  // namespace

// With the defaults this gives "a 100" and three spaces. Once ParseOptions has returned kRun,
// exact_version is set, so the first branch answers and later changes to kind or version have no
// effect here.
Bytes Options::VersionBytes() const {
  if (exact_version) return version_text;
  const std::string text = kind + " " + version;
  return Fit(Bytes(text.begin(), text.end()), ' ');
}

ParseOutcome ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    const size_t eq = name.find('=');
    // Splits at the first equals sign, so that --fault=late:ms=50 keeps late:ms=50 as its value.
    // An argument that does not start with two dashes stays whole.
    if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Fetches the value from after the equals sign or else from the next argument, which it
    // consumes by moving i on. Call it once per option: a second call could swallow another
    // argument. The next argument is taken even when it starts with dashes, and "--log=" counts as
    // a given, empty value.
    auto need = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto flag = [&]() -> bool {
      if (has_value) *error = name + " takes no value";
      return !has_value;
    };
    long number = 0;
    if (name == "--help" || name == "-h") {
      return ParseOutcome::kHelp;
    } else if (name == "--tcp") {
      if (!need()) return ParseOutcome::kError;
      o->tcp_address = value;
    } else if (name == "--serial") {
      if (!need()) return ParseOutcome::kError;
      o->serial_path = value;
    } else if (name == "--port") {
      if (!need()) return ParseOutcome::kError;
      if (!ParseInt(value, 1, 65535, &number)) {
        *error = "--port needs 1..65535";
        return ParseOutcome::kError;
      }
      o->port = static_cast<uint16_t>(number);
    } else if (name == "--kind") {
      if (!need()) return ParseOutcome::kError;
      o->kind = value;
    } else if (name == "--version") {
      if (!need()) return ParseOutcome::kError;
      o->version = value;
    } else if (name == "--version-text") {
      if (!need()) return ParseOutcome::kError;
      o->exact_version = true;
      o->version_text = Fit(Bytes(value.begin(), value.end()), ' ');
    } else if (name == "--version-hex") {
      if (!need()) return ParseOutcome::kError;
      const auto bytes = ParseHex(value);
      if (!bytes) {
        *error = "--version-hex needs hex digits in pairs";
        return ParseOutcome::kError;
      }
      o->exact_version = true;
      // Filled with zero bytes where the text option uses spaces: "6431" becomes 0x64 0x31 and six
      // zeros.
      o->version_text = Fit(*bytes, 0x00);
    } else if (name == "--refuse-version") {
      if (!flag()) return ParseOutcome::kError;
      o->refuse_version = true;
    } else if (name == "--silent-version") {
      if (!flag()) return ParseOutcome::kError;
      o->silent_version = true;
    } else if (name == "--log") {
      if (!need()) return ParseOutcome::kError;
      o->log_path = value;
    } else if (name == "--store") {
      if (!need()) return ParseOutcome::kError;
      o->store_path = value;
    } else if (name == "--ready") {
      if (!need()) return ParseOutcome::kError;
      o->ready_path = value;
    } else if (name == "--upload") {
      if (!need()) return ParseOutcome::kError;
      o->upload_path = value;
    } else if (name == "--upload-endless") {
      if (!flag()) return ParseOutcome::kError;
      o->upload_endless = true;
    } else if (name == "--idle-exit") {
      if (!need()) return ParseOutcome::kError;
      if (!ParseInt(value, 0, 24L * 3600 * 1000, &number)) {
        *error = "--idle-exit needs milliseconds";
        return ParseOutcome::kError;
      }
      o->idle_exit_ms = static_cast<int>(number);
    } else if (name == "--fault") {
      if (!need()) return ParseOutcome::kError;
      std::string why;
      auto rule = ParseFault(value, &why);
      if (!rule) {
        *error = "--fault " + value + ": " + why;
        return ParseOutcome::kError;
      }
      // Repeated --fault options add up in command line order; for an option that stores a single
      // value the last one wins.
      o->faults.push_back(*rule);
    } else {
      *error = "unknown option " + name;
      return ParseOutcome::kError;
    }
  }
  // Equal emptiness means that neither link was given or both were. An empty value, as in
  // "--tcp=", counts as not given.
  if (o->tcp_address.empty() == o->serial_path.empty()) {
    *error = "give exactly one of --tcp ADDR and --serial PATH";
    return ParseOutcome::kError;
  }
  if (o->upload_endless && !o->upload_path.empty()) {
    *error = "give at most one of --upload FILE and --upload-endless";
    return ParseOutcome::kError;
  }
  // Handlers that depend on the kind see what the host will believe.
  // The text is fixed first, so that the reply keeps what the options gave.
  const Bytes text = o->VersionBytes();
  // From here on VersionBytes returns the stored text. That matters because kind is overwritten
  // below: composing again from the shortened kind would turn "dual 100" into "d 100".
  o->exact_version = true;
  o->version_text = text;
  auto first = std::find_if(text.begin(), text.end(), [](uint8_t c) { return c > 0x20; });
  // The comparison with end guards the dereference: a text of nothing but spaces or zero bytes has
  // no character above 0x20.
  o->kind =
      o->refuse_version || first == text.end() ? "x" : std::string(1, static_cast<char>(*first));
  return ParseOutcome::kRun;
}

}  // namespace sim
