// scale-sim: plays one scale over TCP or a serial line for the tests.
#include <cstdio>

#include "event_loop.h"
#include "options.h"
#include "scale.h"
#include "store.h"
#include "upload.h"

int main(int argc, char** argv) {
  sim::Options options;
  std::string error;
  // Bad options exit with 2, whereas failures while setting up exit with 1, so a caller can tell
  // them apart.
  switch (sim::ParseOptions(argc, argv, &options, &error)) {
    case sim::ParseOutcome::kHelp:
      std::fputs(sim::kHelpText, stdout);
      return 0;
    case sim::ParseOutcome::kError:
      std::fprintf(stderr, "scale-sim: %s\n(scale-sim --help lists the options)\n", error.c_str());
      return 2;
    case sim::ParseOutcome::kRun:
      break;
  }

  sim::UploadStore uploads;
  if (!options.upload_path.empty() && !uploads.Load(options.upload_path, &error)) {
    std::fprintf(stderr, "scale-sim: %s\n", error.c_str());
    return 1;
  }
  if (options.upload_endless) uploads.MakeEndless(options.kind == "d");
  sim::FrameLog log;
  if (!log.Open(options.log_path)) {
    std::perror(("scale-sim: cannot create " + options.log_path).c_str());
    return 1;
  }
  sim::Store store(options.store_path);
  // Comes after Load and MakeEndless, so the size is that of the prepared uploads, and before the
  // first Write.
  store.SetUploads(uploads.size());
  store.Write();

  sim::Scale scale(options, store, uploads, log);
  // The loop keeps references to the options and the scale, so both must be declared before it and
  // outlive it.
  sim::EventLoop loop(options, scale);
  return loop.Run();
}
