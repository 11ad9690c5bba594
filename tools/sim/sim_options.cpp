/*
 * Turns the simulator's command line into a filled SimOptions and builds its help text.
 * ParseSimCommandLine lets Qt split the words, then rejects repeated and stray ones, and only
 * after that converts values one by one through ParseCount and ParseFault. Options that are not
 * given keep the defaults set in SimOptions. Bad input leaves as a thrown SimUsageError, so a
 * caller gets either a complete result or none. The fault table serves both parsing and help,
 * while the option descriptions are plain text kept apart from the parser's own list.
 */
#include "sim_options.h"

#include <QCommandLineParser>
#include <utility>

#include "locale/command_line.h"

namespace {

// A mode can be chosen with --fault only if it has a row here, and the help lists the modes in
// this order. SimFault::None has no row: leaving the option out is how to get it.
const std::pair<const char*, SimFault> kFaults[] = {
    {"announce-error", SimFault::AnnounceError},
    {"never-ready", SimFault::NeverReady},
    {"transfer-error", SimFault::TransferError},
    {"silent", SimFault::Silent},
    {"write-silent", SimFault::WriteSilent},
    {"bad-checksum", SimFault::BadChecksum},
    {"damaged-byte", SimFault::DamagedByte},
    {"short-image", SimFault::ShortImage},
    {"oversize", SimFault::Oversize},
    {"glued-end", SimFault::GluedEnd},
    {"hang-up", SimFault::HangUp},
    {"read-error", SimFault::ReadError},
    {"flood", SimFault::Flood},
    {"next-after-end", SimFault::NextAfterEnd},
    {"not-kept", SimFault::NotKept},
};

struct SimOptionText {
    const char* names;  // as the help shows them
    const char* help;
};

// The numbers in parentheses repeat the defaults of SimOptions by hand, for example 16 for
// splitGapMs, so change both together. A new option needs a row here and an entry in
// ParseSimCommandLine.
const SimOptionText kOptionTexts[] = {
    {"--no-pacing", "без пауз линии 19200 бод"},
    {"--one-byte", "передавать по одному байту в темпе линии"},
    {"--split-at N", "делить ответы длиннее N байт на две части"},
    {"--split-gap MS", "пауза между частями ответа, мс (16)"},
    {"--frame-size N", "байт образа в кадре при считывании (32)"},
    {"--ready-next", "отвечать «READYNEXT»"},
    {"--ready-gap MS", "пауза между «READY» и первым «NEXT», мс (100)"},
    {"--image FILE", "образ для первого чтения"},
    {"--device blank|FILE", "приборы по очереди: чистый или с образом из файла; параметр повторяется"},
    {"--stay MS", "прибор очереди уходит через MS мс после первого «WRITE» или «READ» к нему (3000)"},
    {"--away MS", "после ухода прибора MS мс не отвечает никто, затем приходит следующий (1000)"},
    {"--fault MODE[:N]", "сбой по запросу; N — номер кадра с 1"},
    {"--fault-device N", "сбой только у прибора очереди номер N (с 1)"},
    {"-h, --help", "эта справка"},
    {"-v, --version", "версия программы"},
};

// Accepts plain decimal digits only, so "-1", "+5" and "1 0" are refused. Zero passes, and callers
// that cannot take it must check for themselves.
int ParseCount(const std::string& option, const std::string& text) {
    // Six digits cap the result at 999999, so std::stoi below cannot overflow an int or meet text
    // it cannot convert.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw SimUsageError{"значение " + option + " — не число: " + text};
    }
    return std::stoi(text);
}

// "silent:3" gives the Silent fault with faultFrame 3; plain "silent" leaves faultFrame as it was,
// 1 by default. "silent:" is an error, because the empty count is refused.
void ParseFault(const std::string& text, SimOptions& options) {
    const std::size_t colon = text.find(':');
    // Without a colon, find returns npos and substr takes the whole text as the name.
    const std::string name = text.substr(0, colon);
    for (const auto& [faultName, fault] : kFaults) {
        if (name != faultName) continue;
        options.fault = fault;
        if (colon != std::string::npos) options.faultFrame = ParseCount("--fault", text.substr(colon + 1));
        return;
    }
    throw SimUsageError{"неизвестный сбой " + text};
}

}  // namespace

std::string SimUsage() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const SimOptionText& option : kOptionTexts) rows.emplace_back(option.names, option.help);
    std::string faults;
    for (const auto& [faultName, fault] : kFaults) faults += std::string(faults.empty() ? "" : ", ") + faultName;
    return "Использование: uoo9kt-sim [ПАРАМЕТРЫ]\n"
           "Прибор УОО 9KT на псевдотерминале: первая строка — путь терминала, далее по строке на событие.\n"
           "\nПараметры:\n" +
           AlignedRows(rows) + "\nСбои (MODE): " + faults + ".\n";
}

SimCommandLine ParseSimCommandLine(const std::vector<std::string>& words) {
    // A value name such as "N" makes Qt expect a value after the option; those without one are
    // bare flags.
    const QCommandLineOption oneByte("one-byte"), splitAt("split-at", {}, "N"), splitGap("split-gap", {}, "MS"),
        frameSize("frame-size", {}, "N");
    const QCommandLineOption noPacing("no-pacing"), readyNext("ready-next"), readyGap("ready-gap", {}, "MS"),
        image("image", {}, "FILE"), fault("fault", {}, "MODE"), help(QStringList{"h", "help"}),
        version(QStringList{"v", "version"});
    const QCommandLineOption device("device", {}, "SPEC"), stay("stay", {}, "MS"), away("away", {}, "MS"),
        faultDevice("fault-device", {}, "N");
    const QList<QCommandLineOption> options{noPacing,  oneByte,  splitAt,     splitGap, frameSize,
                                            readyNext, readyGap, image,       device,   stay,
                                            away,      fault,    faultDevice, help,     version};
    QCommandLineParser parser;
    parser.addOptions(options);
    // Qt skips the first argument as the program name, so one is put in front; otherwise the first
    // real word would be lost.
    std::vector<std::string> programAndWords{"uoo9kt-sim"};
    programAndWords.insert(programAndWords.end(), words.begin(), words.end());
    const QStringList arguments = ArgumentsFromBytes(programAndWords);
    // parse reports failure by its result, whereas process would print a message and exit by
    // itself.
    if (!parser.parse(arguments)) throw SimUsageError{ParseFailureText(parser, arguments, options)};
    // "--device" is left out of this list because repeating it is how a sequence is built.
    if (const std::string repeated = RepeatedOption(parser, {"ready-gap", "image", "fault", "split-at", "split-gap",
                                                             "frame-size", "stay", "away", "fault-device"});
        !repeated.empty()) {
        throw SimUsageError{"параметр " + repeated + " задан дважды"};
    }
    if (!parser.positionalArguments().isEmpty()) {
        throw SimUsageError{"лишний аргумент " + ArgumentBytes(parser.positionalArguments().first())};
    }

    SimCommandLine line;
    // Help and version are only noted here; the remaining values are still checked, so "--help
    // --frame-size 0" throws.
    line.help = parser.isSet(help);
    line.version = parser.isSet(version);
    SimOptions& o = line.options;
    o.pacing = !parser.isSet(noPacing);
    o.readyNext = parser.isSet(readyNext);
    o.oneByte = parser.isSet(oneByte);
    if (parser.isSet(splitAt)) o.splitAt = ParseCount("--split-at", ArgumentBytes(parser.value(splitAt)));
    if (parser.isSet(splitGap)) o.splitGapMs = ParseCount("--split-gap", ArgumentBytes(parser.value(splitGap)));
    if (parser.isSet(frameSize)) {
        o.frameSize = ParseCount("--frame-size", ArgumentBytes(parser.value(frameSize)));
        if (o.frameSize < 1 || o.frameSize > 255) throw SimUsageError{"--frame-size: от 1 до 255"};
    }
    if (parser.isSet(readyGap)) o.readyGapMs = ParseCount("--ready-gap", ArgumentBytes(parser.value(readyGap)));
    if (parser.isSet(image)) o.imageFile = ArgumentBytes(parser.value(image));
    if (parser.isSet(fault)) ParseFault(ArgumentBytes(parser.value(fault)), o);
    // Order is kept: "--device blank --device a.bin" gives "blank", then "a.bin". Files are not
    // opened here.
    for (const QString& spec : parser.values(device)) o.devices.push_back(ArgumentBytes(spec));
    if (o.imageFile && !o.devices.empty()) throw SimUsageError{"--image и --device несовместимы"};
    if (parser.isSet(stay)) o.stayMs = ParseCount("--stay", ArgumentBytes(parser.value(stay)));
    if (parser.isSet(away)) o.awayMs = ParseCount("--away", ArgumentBytes(parser.value(away)));
    if (parser.isSet(faultDevice))
        o.faultDevice = ParseCount("--fault-device", ArgumentBytes(parser.value(faultDevice)));
    return line;
}
