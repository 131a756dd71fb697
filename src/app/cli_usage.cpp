/*
 * Keeps every usage text as a string constant and hands them out by verb name. VerbUsage picks a
 * text or assembles one, and PrintVerbUsage writes it to a stream. The help-argument tests let
 * each verb decide when to print its text. The convert and plan texts share kConvertOptions, so an
 * option added there shows in both.
 */
#include "cli_usage.h"

#include <cstring>

#ifndef KD_VERSION
// Used only when the build defines no KD_VERSION, so VersionText still yields a line.
#define KD_VERSION "0.0.0"
#endif

namespace {

// The text for an empty verb: the synopsis, the verbs and the exit statuses they share. A new verb
// needs a line here as well as a branch in VerbUsage.
constexpr const char* kProgram =
    "usage: kaleondat-cli VERB [OPTION]... [ARGUMENT]...\n"
    "       kaleondat-cli --help | -h | --version\n"
    "       kaleondat-cli VERB --help\n"
    "\n"
    "verbs:\n"
    "  convert   convert files as the main window's list does, into one output folder\n"
    "  plan      name every output of a batch up front and write a manifest of its tasks\n"
    "  run-task  convert one task of a manifest (for a scheduler: Slurm, GNU parallel, ...)\n"
    "  collect   report from the files on disk which tasks of a manifest are done\n"
    "  job       run one task of the engine component with option texts\n"
    "  probe     print the media information text of a file\n"
    "  formats   list the output format catalogue\n"
    "  play      play a file into an offscreen picture with sound, printing its events\n"
    "\n"
    "exit status: 0 success; 1 a file failed or was left out; 2 usage or manifest error;\n"
    "75 (run-task) retrying may help.\n";

// Options common to convert and plan, spliced by VerbUsage between a verb's head and its tail, so
// plan documents the same naming choices convert uses.
constexpr const char* kConvertOptions =
    "  --format CODE           the catalogue entry to convert to (see: kaleondat-cli formats)\n"
    "  --pick COLUMN=ITEM      choose ITEM in the option window's COLUMN; repeatable, in order\n"
    "  --effect NAME           tick an effect box: hflip, vflip or negate; repeatable\n"
    "  --range FROM-TO         convert HH:MM:SS-HH:MM:SS of a single file only\n"
    "  --output-dir DIR        the output folder (default: the one saved in the settings file)\n"
    "  --overwrite             write over existing outputs instead of naming them NAME(New_N)\n";

// Head of convert's text; it ends with a blank line because kConvertOptions follows it directly.
constexpr const char* kConvert =
    "usage: kaleondat-cli convert --format CODE [OPTION]... FILE...\n"
    "Converts the files in the order given; more files than the list holds (501) are converted\n"
    "in successive lists. Exit status 1 names every file left out or failed.\n"
    "\n";

// Options about running the conversion only, so they follow the shared ones in convert's text and
// are absent from plan's.
constexpr const char* kConvertRunOptions =
    "  --jobs N                convert N files at once (1 to 10, default 1)\n"
    "  --priority 0-3          CPU priority: 0 idle ... 3 normal (default 3)\n"
    "  --in-process            convert in threads of this program instead of one worker\n"
    "                          process per file (a crash then ends the whole batch)\n"
    "  --queue FILE            keep the list in FILE after every change; rows it holds from an\n"
    "                          earlier run that did not finish are converted first\n"
    "  -h, --help              print this usage and exit\n";

// Head of plan's text, ending in a blank line before the shared options; kPlanTail replaces the
// run options after them.
constexpr const char* kPlan =
    "usage: kaleondat-cli plan --format CODE [OPTION]... FILE... > MANIFEST\n"
    "Probes and names every file as convert would, and writes the batch's manifest to standard\n"
    "output: a version line, then per task INDEX, SOURCE, OUTPUT, REPLACES, input record and\n"
    "output record, tab-separated. Nothing is converted or written to the output folder.\n"
    "Unreadable files are named on standard error and left out (exit status 1).\n"
    "\n";

// Plan's only option beyond the shared ones, so its text still ends with the help line as every
// verb's does.
constexpr const char* kPlanTail = "  -h, --help              print this usage and exit\n";

// A complete text on its own; its exit statuses add 75 to the program's list, matching what
// RunRunTaskVerb returns.
constexpr const char* kRunTask =
    "usage: kaleondat-cli run-task --manifest MANIFEST [--index I] [--cpus N]\n"
    "Converts task I of the manifest, writing under a temporary name and renaming at the end.\n"
    "A task whose output is already complete exits 0 at once.\n"
    "\n"
    "  --manifest MANIFEST     the manifest written by plan\n"
    "  --index I               the task (from 0); default: $SLURM_ARRAY_TASK_ID, else\n"
    "                          $JOB_COMPLETION_INDEX, else $PARALLEL_SEQ - 1\n"
    "  --cpus N                the CPUs the codecs may use (default: $SLURM_CPUS_PER_TASK,\n"
    "                          else the affinity mask and cgroup quota of the process)\n"
    "  -h, --help              print this usage and exit\n"
    "\n"
    "exit status: 0 done or already done; 1 the file failed (retrying will not help);\n"
    "2 usage or manifest error; 75 retrying may help (output folder not reachable or full,\n"
    "interrupted by a signal).\n";

constexpr const char* kCollect =
    "usage: kaleondat-cli collect --manifest MANIFEST\n"
    "One line per task (done, unfinished or missing, from the files on disk) and a total.\n"
    "\n"
    "  --manifest MANIFEST     the manifest written by plan\n"
    "  -h, --help              print this usage and exit\n"
    "\n"
    "exit status: 0 every task done; 1 some are not; 2 usage or manifest error.\n";

constexpr const char* kJob =
    "usage: kaleondat-cli job [--input-options TEXT] INPUT [--output-options TEXT] OUTPUT\n"
    "Runs one task of the engine component; progress and the end on standard output.\n"
    "\n"
    "  --input-options TEXT    task option text of the input (key=value lines, before INPUT)\n"
    "  --output-options TEXT   task option text of the output (key=value lines, before OUTPUT)\n"
    "  -h, --help              print this usage and exit\n";

constexpr const char* kProbe = "usage: kaleondat-cli probe FILE [FORMAT]\n"
                               "Prints the media information text of FILE; FORMAT names the\n"
                               "demuxer when given.\n"
                               "\n"
                               "  -h, --help              print this usage and exit\n";

constexpr const char* kFormats = "usage: kaleondat-cli formats\n"
                                 "Lists the catalogue: code, tab, caption, file extension,\n"
                                 "output type (tab-separated).\n"
                                 "\n"
                                 "  -h, --help              print this usage and exit\n";

constexpr const char* kPlay =
    "usage: kaleondat-cli play FILE [OPTION]...\n"
    "Plays FILE with the preview player into an offscreen picture, with sound through SDL2\n"
    "(SDL_AUDIODRIVER is honoured), and prints the state and position events as lines.\n"
    "\n"
    "  --seek SECONDS          jump there once the file is open\n"
    "  --for SECONDS           stop after this much playing (default: the end of the file)\n"
    "  --snapshot OUT          save the picture on display as .bmp, .jpg, .gif or .png\n"
    "  --mute                  play silence\n"
    "  --stats                 end with one line of picture and A/V figures\n"
    "  --render                turn every picture shown into a bitmap, as a window would\n"
    "  -h, --help              print this usage and exit\n";

} // namespace

// Compares the verb with each known name in turn. Convert and plan are joined from three pieces
// each; for example, plan gives kPlan + kConvertOptions + kPlanTail. An unknown verb falls through
// to an empty string, which PrintVerbUsage writes as nothing.
std::string VerbUsage(const std::string& verb) {
    if (verb.empty())
        return kProgram;
    if (verb == "convert")
        return std::string(kConvert) + kConvertOptions + kConvertRunOptions;
    if (verb == "plan")
        return std::string(kPlan) + kConvertOptions + kPlanTail;
    if (verb == "run-task")
        return kRunTask;
    if (verb == "collect")
        return kCollect;
    if (verb == "job")
        return kJob;
    if (verb == "probe")
        return kProbe;
    if (verb == "formats")
        return kFormats;
    if (verb == "play")
        return kPlay;
    return {};
}

// Matches only these exact strings, so "-hv" or "--help=x" is not a help request. Because strcmp
// reads arg, arg must not be null.
bool IsHelpArgument(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Looks only at argv[1]; with no argument after the verb (argc below 2) the result is false, and
// the verb goes on to its own checks.
bool AsksForHelp(int argc, char** argv) {
    return argc >= 2 && IsHelpArgument(argv[1]);
}

// Writes the bytes with fwrite instead of a formatting call, so a percent sign in a text prints as
// it is.
void PrintVerbUsage(const std::string& verb, std::FILE* to) {
    const std::string text = VerbUsage(verb);
    std::fwrite(text.data(), 1, text.size(), to);
}

// For example, "kaleondat-cli 0.0.0" when the build sets no version.
std::string VersionText() {
    return std::string("kaleondat-cli ") + KD_VERSION;
}
