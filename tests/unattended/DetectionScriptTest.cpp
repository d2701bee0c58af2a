// The deployment's PowerShell scripts in deploy/: detect.ps1 (the detection
// of the printers' update in Intune and Configuration Manager) and
// remediation-detect.ps1 (the detection of the Remediations package), read
// against what the real tool's `/check /all /json` gives; and
// requirement.ps1, read against the device instance ids that Windows gives
// an attached printer.
//
// Wine's powershell.exe is a stub that runs nothing and ends with 0, so the
// scripts are not run here. What decides is in the scripts' text in a form
// that this test reads: the table of exit codes that detect.ps1 takes as
// installed, the table of verdicts of remediation-detect.ps1 and the lines
// around them, which a small reading below plays through for every exit
// code. That the scripts run as read (PowerShell's own parsing, its wait
// for the tool, the consoles' columns) is for Windows to show.
#include <windows.h>

#include <setupapi.h>

#include <rapidjson/document.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unattended/DeployFiles.h"
#include "tests/unattended/UnattendedFixture.h"

namespace {

const char* const DETECTION_SCRIPTS[] = {"detect.ps1", "remediation-detect.ps1"};

std::set<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> found;
    for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end;
         ++match)
        found.insert((*match)[1]);
    return found;
}

size_t Count(const std::string& text, const std::regex& pattern)
{
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                         std::sregex_iterator());
}

// The script without its remarks: lines that begin with `#`, and a `  #`
// after the code of a line, to the line's end.
std::string CodeOf(const std::string& script)
{
    std::string code;
    std::istringstream text(script);
    for (std::string line; std::getline(text, line);) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line[first] == '#')
            continue;
        const size_t remark = line.find("  # ");
        code += (remark == std::string::npos ? line : line.substr(0, remark) + "\r") + "\n";
    }
    return code;
}

// The lines of the script's hashtable literal `$name = @{ ... }`, without
// the opening and closing lines; empty when there is none.
std::vector<std::string> TableLines(const std::string& script, const std::string& name)
{
    std::vector<std::string> lines;
    std::istringstream text(script);
    bool inside = false;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!inside) {
            inside = line == name + " = @{";
        } else if (line == "}") {
            return lines;
        } else {
            lines.push_back(line);
        }
    }
    return {};
}

// What remediation-detect.ps1 makes of one exit code of /check /all.
struct Verdict {
    int exitCode = -1;  // 1 runs the remediation, 0 is "without issues"
    std::string words;  // what its line says after the code
};

// remediation-detect.ps1 read: its `$verdicts` table and `$otherwise`.
class RemediationDetection {
public:
    explicit RemediationDetection(const std::string& script)
    {
        const std::regex row(R"(^ +(\d+) += ([01]), '([^']+)'$)");
        for (const std::string& line : TableLines(script, "$verdicts")) {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(line, match, row)) << "not a verdict: " << line;
            if (!match.empty())
                m_verdicts[std::stoi(match[1])] = {std::stoi(match[2]), match[3]};
        }
        std::smatch match;
        const std::regex otherwise(R"(\r?\n\$otherwise = ([01]), '([^']+)'\r?\n)");
        EXPECT_TRUE(std::regex_search(script, match, otherwise)) << "no $otherwise";
        if (!match.empty())
            m_otherwise = {std::stoi(match[1]), match[2]};
    }
    bool Read() const { return !m_verdicts.empty() && m_otherwise.exitCode >= 0; }
    Verdict For(long code) const
    {
        const auto found = m_verdicts.find(code);
        return found == m_verdicts.end() ? m_otherwise : found->second;
    }

private:
    std::map<long, Verdict> m_verdicts;
    Verdict m_otherwise;
};

// detect.ps1 read: the exit codes of its `$installed` table, each with its
// words.
std::map<long, std::string> InstalledCodes(const std::string& script)
{
    std::map<long, std::string> installed;
    const std::regex row(R"(^ +(\d+) = '([^']+)'$)");
    for (const std::string& line : TableLines(script, "$installed")) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, row)) << "not an entry: " << line;
        if (!match.empty())
            installed[std::stol(match[1])] = match[2];
    }
    return installed;
}

// The decision for each exit code of `/check /all` (and for codes the tool
// never gives: a crash's, one cut short): whether the printers' app counts
// as installed, whether the remediation runs, and words that remediation-
// detect.ps1's line must hold so that a state that runs nothing is said as
// what it is.
struct DecisionCase {
    long code;
    bool installed;
    int remediationExit;
    const char* says;
};
const DecisionCase DECISIONS[] = {
    {0, true, 0, "up to date"},
    {7, true, 0, "waits for its power cycle"},
    {6, false, 1, "update needed"},
    {8, false, 1, "does not answer"},
    {3, false, 0, "no KDX-T36 attached"},
    {4, false, 0, "another model"},
    {1618, false, 0, "not checked"},
    {64, false, 1, "refused the command line"},
    {1, false, 1, "an exit code the tool does not give"},
    {2, false, 1, "an exit code the tool does not give"},
    {5, false, 1, "an exit code the tool does not give"},
    {9, false, 1, "an exit code the tool does not give"},
    {static_cast<long>(0xC0000005), false, 1, "an exit code the tool does not give"},
};

TEST(DeployScripts, EachExitCodeOfTheCheckHasTheDecisionOfTheTable)
{
    const std::string detect = DeployFileText("detect.ps1");
    const std::string remediation = DeployFileText("remediation-detect.ps1");
    ASSERT_FALSE(detect.empty()) << "no deploy/detect.ps1";
    ASSERT_FALSE(remediation.empty()) << "no deploy/remediation-detect.ps1";
    const std::map<long, std::string> installed = InstalledCodes(detect);
    const RemediationDetection verdicts(remediation);
    ASSERT_TRUE(verdicts.Read());

    std::set<std::string> said;
    for (const DecisionCase& c : DECISIONS) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.installed, installed.count(c.code) == 1);
        const Verdict verdict = verdicts.For(c.code);
        EXPECT_EQ(c.remediationExit, verdict.exitCode);
        EXPECT_NE(std::string::npos, verdict.words.find(c.says)) << verdict.words;
        said.insert(verdict.words);
    }
    // Every code of the tool says its own words; only 0 says "up to date".
    EXPECT_EQ(said.size(), 9u);
    for (long code : {7, 6, 8, 3, 4, 1618, 64, 1})
        EXPECT_EQ(std::string::npos, verdicts.For(code).words.find("up to date")) << code;
    EXPECT_EQ(2u, installed.size());
}

// The lines around the tables, as the decisions above take them: detect.ps1
// ends with 0 on every path and writes one line, only past the table's
// test, and nothing to standard error (Configuration Manager takes a
// detection that writes there as failed); remediation-detect.ps1 writes its
// line every time and ends with its verdict, and with 1 where the program
// is missing.
TEST(DeployScripts, TheLinesAroundTheTablesEndAsTheTableSays)
{
    const std::string detect = CodeOf(DeployFileText("detect.ps1"));
    const std::string remediation = CodeOf(DeployFileText("remediation-detect.ps1"));
    ASSERT_FALSE(detect.empty() || remediation.empty());
    // An exit statement: at a line's start, or after a brace or a semicolon.
    const std::regex anyExit(R"((?:^|[\n{;]) *exit +([^\s}]+))");
    for (const std::string& script : {detect, remediation}) {
        EXPECT_NE(std::string::npos, script.find("$lines = & $tool /check /all /json\r\n"));
        EXPECT_NE(std::string::npos, script.find("$code = $LASTEXITCODE\r\n"));
        EXPECT_EQ(0u, Count(script, std::regex(R"(Write-(Error|Host|Warning)|\[Console\]|\bthrow\b)")));
    }

    EXPECT_EQ((std::set<std::string>{"0"}), Matches(detect, anyExit));
    const size_t gate = detect.find("if (-not $installed.ContainsKey($code)) { exit 0 }\r\n");
    ASSERT_NE(std::string::npos, gate);
    EXPECT_EQ(1u, Count(detect, std::regex("Write-Output")));
    EXPECT_GT(detect.find("Write-Output"), gate) << "a line before the table decides";

    EXPECT_EQ((std::set<std::string>{"1", "$verdict[0]"}), Matches(remediation, anyExit));
    EXPECT_TRUE(std::regex_search(
        remediation, std::regex("if \\(-not \\(Test-Path -LiteralPath \\$tool\\)\\) \\{\r\n"
                                "    Write-Output [^\r\n]+\r\n    exit 1\r\n\\}\r\n")))
        << "a missing program does not run the remediation with a line that says so";
    const size_t chosen = remediation.find(
        "$verdict = $otherwise\r\nif ($verdicts.ContainsKey($code)) { $verdict = $verdicts[$code] }\r\n");
    EXPECT_NE(std::string::npos, chosen);
    EXPECT_NE(std::string::npos,
              remediation.find("if ($found.Length -gt 2048) { $found = $found.Substring(0, 2045) + '...' }\r\n"
                               "Write-Output $found\r\nexit $verdict[0]\r\n"))
        << "the line is not written, cut to Intune's 2,048 characters, before the verdict's exit";
}

// The tool's /check /all /json in the states that give each code the
// scripts decide on, read as the scripts read it: the events they pick,
// and every field they take from them present, a version a number (0x{1:X4}
// formats a number; a string there would stop the script).
class DetectionScripts : public Unattended {
protected:
    // The objects of the run's lines, parsed.
    std::vector<rapidjson::Document> CheckAll(DWORD expectedCode)
    {
        std::vector<rapidjson::Document> objects;
        EXPECT_EQ(expectedCode, Run(L"/check /all /json"));
        for (const std::string& line : Lines()) {
            objects.emplace_back();
            objects.back().Parse(line.c_str());
            EXPECT_FALSE(objects.back().HasParseError()) << line;
        }
        return objects;
    }
};

TEST_F(DetectionScripts, ReadWhatCheckAllJsonWritesOfEachPrinter)
{
    struct State {
        const char* what;
        std::vector<PrinterBehaviour> printers;
        DWORD code;
    };
    PrinterBehaviour refusing = PrinterAt(0x2521);
    refusing.fault = {'I', 0, 1, FaultKind::WrongByte};
    PrinterBehaviour otherModel = PrinterAt(0x2521);
    otherModel.modelId = 0x0600;
    const State states[] = {
        {"none attached", {}, 3},
        {"up to date", {PrinterAt(0x2521)}, 0},
        {"one old, one refusing", {PrinterAt(0x2520), refusing}, 6},
        {"one refusing", {refusing}, 8},
        {"another model", {otherModel}, 4},
    };
    SimulatedPrinter second;
    std::map<std::string, std::set<std::string>> fieldsOf;  // event -> fields seen
    for (const State& state : states) {
        SCOPED_TRACE(state.what);
        printer.Unplug();
        second.Unplug();
        if (state.printers.size() > 0) {
            ASSERT_NO_FATAL_FAILURE(Plug(state.printers[0]));
        }
        if (state.printers.size() > 1) {
            ASSERT_TRUE(second.Plug(L"SIM0002"));
            second.Configure(state.printers[1]);
        }
        for (const rapidjson::Document& object : CheckAll(state.code)) {
            if (!object.IsObject() || !object.HasMember("event"))
                continue;
            const std::string event = object["event"].GetString();
            if (event == "printer" && object["answered"].IsTrue()) {
                EXPECT_TRUE(object["version"].IsUint());
                fieldsOf["printer answered"].insert("version");
            }
            if (event == "printer" && object["answered"].IsFalse() && object.HasMember("text"))
                fieldsOf["printer silent"].insert("text");
            for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
                fieldsOf[event].insert(member->name.GetString());
        }
        if (state.printers.empty()) {
            EXPECT_EQ(0u, fieldsOf.count("printer")) << "a printer line without a printer";
        }
    }
    second.Unplug();

    for (const char* name : DETECTION_SCRIPTS) {
        SCOPED_TRACE(name);
        const std::string script = DeployFileText(name);
        ASSERT_FALSE(script.empty()) << "no deploy/" << name;
        const std::set<std::string> events = Matches(script, std::regex(R"(\$object\.event -eq '([a-z-]+)')"));
        EXPECT_TRUE(events.count("printer"));
        for (const std::string& event : events) {
            EXPECT_TRUE(fieldsOf.count(event)) << "the tool writes no " << event << " object";
        }
        const std::set<std::string> fields = Matches(script, std::regex(R"(\$object\.(\w+))"));
        EXPECT_TRUE(fields.count("serial") && fields.count("version")) << "writes no serial or version";
        for (const std::string& field : fields) {
            if (field == "event")
                continue;
            bool somewhere = false;
            for (const std::string& event : events)
                somewhere = somewhere || fieldsOf[event].count(field) > 0;
            EXPECT_TRUE(somewhere) << "no object the script reads has " << field;
        }
        if (fields.count("text")) {
            EXPECT_TRUE(fieldsOf["printer silent"].count("text")) << "a refusing printer has no text";
        }
        EXPECT_TRUE(fieldsOf["printer answered"].count("version"));
        EXPECT_TRUE(fieldsOf["printer"].count("answered") && fieldsOf["printer"].count("serial"));
    }
    EXPECT_TRUE(fieldsOf["result"].count("code") && fieldsOf["result"].count("serial"));
}

// A PowerShell -like pattern (`*`, `?`, no ranges), compared without regard
// to case as -like compares.
bool Like(const std::wstring& text, const std::wstring& pattern)
{
    if (pattern.empty())
        return text.empty();
    if (pattern[0] == L'*')
        return Like(text, pattern.substr(1)) || (!text.empty() && Like(text.substr(1), pattern));
    if (text.empty())
        return false;
    const bool same = pattern[0] == L'?' || towupper(pattern[0]) == towupper(text[0]);
    return same && Like(text.substr(1), pattern.substr(1));
}

// The instance ids of the devices that Windows has attached now, as
// Get-PnpDevice -PresentOnly lists them.
std::vector<std::wstring> PresentInstanceIds()
{
    std::vector<std::wstring> ids;
    HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return ids;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        wchar_t id[MAX_PATH];  // an instance id has at most 200 characters
        if (SetupDiGetDeviceInstanceIdW(devices, &device, id, MAX_PATH, nullptr))
            ids.push_back(id);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return ids;
}

size_t CountLike(const std::vector<std::wstring>& ids, const std::wstring& pattern)
{
    size_t count = 0;
    for (const std::wstring& id : ids)
        count += Like(id, pattern) ? 1 : 0;
    return count;
}

// requirement.ps1 counts the attached devices whose instance id is a
// KDX-T36's, and writes the count only where there is one: each printer
// counts once, a device of a product id that merely begins the same, or a
// printer unplugged, not at all.
TEST(DeployScripts, TheRequirementCountsTheAttachedPrintersByTheirInstanceIds)
{
    const std::string script = DeployFileText("requirement.ps1");
    ASSERT_FALSE(script.empty()) << "no deploy/requirement.ps1";
    EXPECT_NE(std::string::npos, script.find("Get-PnpDevice -PresentOnly"));
    EXPECT_NE(std::string::npos, script.find("if ($attached.Count -gt 0) { Write-Output $attached.Count }\r\nexit 0\r\n"));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(script, match, std::regex(R"(\$_\.InstanceId -like '([^']+)')")));
    const std::wstring pattern(match[1].first, match[1].second);

    SimulatedPrinter::RemoveAll();
    EXPECT_EQ(0u, CountLike(PresentInstanceIds(), pattern));
    SimulatedPrinter first, second, otherProduct;
    ASSERT_TRUE(first.Plug(L"SIM0001"));
    ASSERT_TRUE(second.Plug(L"SIM0002"));
    DeviceShape longerProductId;
    longerProductId.hardwareId = L"USB\\VID_1F3C&PID_0D281";
    ASSERT_TRUE(otherProduct.Plug(L"SIM0003", longerProductId));
    const std::vector<std::wstring> ids = PresentInstanceIds();
    EXPECT_EQ(2u, CountLike(ids, pattern));
    EXPECT_TRUE(Like(L"USB\\VID_1F3C&PID_0D28\\SIM0001", pattern));
    // An interface of a composite device is no printer of its own.
    EXPECT_FALSE(Like(L"USB\\VID_1F3C&PID_0D28&MI_00\\7&1234&0&0000", pattern));
    second.Unplug();
    EXPECT_EQ(1u, CountLike(PresentInstanceIds(), pattern));
}

}  // namespace
