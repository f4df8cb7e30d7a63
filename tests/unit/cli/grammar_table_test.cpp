// Command lines of both editions against the values, handler and exit status they must give.
#include <gtest/gtest.h>

#include <sstream>

#include "parse_helper.h"

namespace ds::cli {
namespace {

using testing::run_parse;

// Lies outside the exit statuses used in the table, 0 and 2, so a parse that returned normally
// cannot be mistaken for one that ended in help or an error.
constexpr int OK = -1;  // parsed, no exit

// One command line with its expected outcome. The first two members choose the grammar, the third
// is the input, and the status decides which of the others are read: handler and values for OK,
// err for 2, none of them for 0. Text put in a column that the status does not use is never
// compared.
struct Row {
    // Selects the edition. The same words can differ between the two: "search" parses in the
    // internal one and is an invalid choice in the external one.
    bool external;
    // Adds the test command and the global --pc option in either edition. Without it "--pc 4 push"
    // fails, because --pc is unknown and 4 is then taken for the command.
    bool test_mode;
    const char* line;     // split at single spaces
    int status;           // OK, 0 (help) or 2 (command-line error)
    // A nested command is written with its parent, as in "batch update". It is empty when no
    // command was given, and also for "batch" alone, which parses without a subcommand.
    const char* handler;  // for OK rows
    // Members that are not listed go unchecked, so a row may name just what it is about. Null and
    // "-" differ: null means the command has the option but it was not given, "-" means the
    // command does not store such a key. "update" expects dataset_file null but extra_file "-".
    const char* values;   // JSON object: every member must equal the parsed value; "-" : must be missing
    const char* err;      // for status 2: text the error line must contain
};

// Splits at whitespace and knows no quoting, so a row cannot express an empty argument or one with
// a blank inside. An empty line gives no words, which is how the runs without arguments are
// written.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Order matters in several rows. "create -h -g bad" shows help because -h ends the run before the
// bad group is read; with -h last the group fails first. A unique prefix stands for the full
// option, as --ty for --type, and an exact name wins over a longer one, so --save-sample is
// accepted while --save-s is ambiguous. In "create -n -5" the -5 looks like a negative number and
// not like an option, so it becomes the name. "--" makes the "-odd" after it a plain name.
const Row kRows[] = {
    // ---- internal: top level and help ----
    {false, false, "", OK, "", R"({"debug": false, "target_idc": null})", ""},
    {false, false, "--debug", OK, "", R"({"debug": true})", ""},
    {false, false, "-h", 0, "", "{}", ""},
    {false, false, "--help", 0, "", "{}", ""},
    {false, false, "--he", 0, "", "{}", ""},
    {false, false, "batch", OK, "", "{}", ""},
    {false, false, "batch -h", 0, "", "{}", ""},
    {false, false, "batch update -h", 0, "", "{}", ""},
    {false, false, "create -h", 0, "", "{}", ""},
    {false, false, "create -h -g bad", 0, "", "{}", ""},
    {false, false, "create -g bad -h", 2, "", "{}", "argument -g/--group: invalid choice: 'bad'"},
    {false, false, "foo", 2, "", "{}", "invalid choice: 'foo'"},
    {false, false, "--debug push", OK, "push", R"({"debug": true})", ""},
    {false, false, "push --debug", 2, "", "{}", "unrecognized arguments: --debug"},
    {false, false, "push extra", 2, "", "{}", "unrecognized arguments: extra"},
    {false, false, "--target-idc st push", OK, "push", R"({"target_idc": "st"})", ""},
    {false, false, "--target-idc=d4 clear", OK, "clear", R"({"target_idc": "d4"})", ""},
    {false, false, "--target d6 clear", OK, "clear", R"({"target_idc": "d6"})", ""},
    {false, false, "--target-idc d0 push", 2, "", "{}", "argument --target-idc: invalid choice: 'd0'"},
    {false, false, "--target-idc", 2, "", "{}", "argument --target-idc: expected one argument"},
    {false, false, "push --target-idc st", 2, "", "{}", "unrecognized arguments: --target-idc st"},
    {false, false, "--pc 4 push", 2, "", "{}", "invalid choice: '4'"},
    {false, true, "--pc 4 push", OK, "push", R"({"pc": "4"})", ""},
    {false, true, "--pc=x push", OK, "push", R"({"pc": "x"})", ""},
    {false, false, "push", OK, "push", R"({"pc": "-"})", ""},
    {false, false, "test", 2, "", "{}", "invalid choice: 'test'"},
    {false, true, "test", OK, "test", R"({"path": null})", ""},
    {false, true, "test --path a.jsonl", OK, "test", R"({"path": "a.jsonl"})", ""},
    {false, false, "-- push", OK, "push", "{}", ""},
    // ---- create ----
    {false, false, "create -n demo", 2, "", "{}", "the following arguments are required: -t/--type"},
    {false, false, "create", 2, "", "{}", "required: -n/--name, -t/--type"},
    {false, false, "create -t phy", 2, "", "{}", "required: -n/--name"},
    {false, false, "create -n demo -t phy", OK, "create",
     R"({"name": "demo", "type": "phy", "task": null, "env": null, "owner": "", "ignore": false, "test": false,
         "group": null, "dataset_file": null, "sample_file": null, "extra_file": null,
         "data_quality_switch": "on"})",
     ""},
    {false, false, "create -n demo -t phy -g other", 2, "", "{}", "argument -g/--group: invalid choice: 'other'"},
    {false, false, "create -n demo -t bad", 2, "", "{}", "argument -t/--type: invalid choice: 'bad'"},
    {false, false, "create -n demo -t logic --env dev --task asr", OK, "create",
     R"({"type": "logic", "env": "dev", "task": "asr"})", ""},
    {false, false, "create -n demo -t logic --env test", 2, "", "{}", "argument --env: invalid choice: 'test'"},
    {false, false, "create -n d -t phy -ignore -test", OK, "create", R"({"ignore": true, "test": true})", ""},
    {false, false, "create -n d -t phy --ignore --test", OK, "create", R"({"ignore": true, "test": true})", ""},
    {false, false, "create -n d -t phy -ig", OK, "create", R"({"ignore": true})", ""},
    {false, false, "create -n d -t phy -te", 2, "", "{}", "ambiguous option: -te could match -t, -test"},
    {false, false, "create -n d -t phy --t x", 2, "", "{}", "ambiguous option: --t could match"},
    {false, false, "create -n d --ty phy", OK, "create", R"({"type": "phy"})", ""},
    {false, false, "create --na=d --type=logic", OK, "create", R"({"name": "d", "type": "logic"})", ""},
    {false, false, "create -nd -tphy", OK, "create", R"({"name": "d", "type": "phy"})", ""},
    {false, false, "create -n=d -t=phy", OK, "create", R"({"name": "d", "type": "phy"})", ""},
    {false, false, "create -n d -t phy -dqs off", OK, "create", R"({"data_quality_switch": "off"})", ""},
    {false, false, "create -n d -t phy --data_quality_switch off", OK, "create", R"({"data_quality_switch": "off"})",
     ""},
    {false, false, "create -n d -t phy --data_q off", OK, "create", R"({"data_quality_switch": "off"})", ""},
    {false, false, "create -n d -t phy --data off", 2, "", "{}", "ambiguous option: --data could match"},
    {false, false, "create -n d -t phy -dqs maybe", 2, "", "{}", "argument -dqs/--data_quality_switch: invalid choice"},
    {false, false, "create -n d -t phy --data-quality-switch off", 2, "", "{}", "unrecognized arguments"},
    {false, false, "create -n d -t phy -df a.json -sf s.jsonl -ef e.jsonl", OK, "create",
     R"({"dataset_file": "a.json", "sample_file": "s.jsonl", "extra_file": "e.jsonl"})", ""},
    {false, false, "create -n d -t phy --sample s.jsonl", OK, "create", R"({"sample_file": "s.jsonl"})", ""},
    {false, false, "create -n d -t phy --owner bob -g notebook_r", OK, "create",
     R"({"owner": "bob", "group": "notebook_r"})", ""},
    {false, false, "create -n -t phy", 2, "", "{}", "argument -n/--name: expected one argument"},
    {false, false, "create -n d -t phy --debug", 2, "", "{}", "unrecognized arguments: --debug"},
    {false, false, "create -n d -t phy -zhn x", 2, "", "{}", "unrecognized arguments: -zhn x"},
    {false, false, "create -n -5 -t phy", OK, "create", R"({"name": "-5"})", ""},
    {false, false, "create -n d -t phy --ignore=yes", 2, "", "{}", "ignored explicit argument 'yes'"},
    {false, false, "create -n d -t phy -n e", OK, "create", R"({"name": "e"})", ""},
    // ---- clone ----
    {false, false, "clone ds1", OK, "clone",
     R"({"name": "ds1", "clone_file": null, "version": null, "hard_download": false, "change_file_path": false})", ""},
    {false, false, "clone", 2, "", "{}", "the following arguments are required: name"},
    {false, false, "clone -v v2 -hd --change-file-path ds1", OK, "clone",
     R"({"version": "v2", "hard_download": true, "change_file_path": true, "name": "ds1"})", ""},
    {false, false, "clone ds1 -cf list.txt", OK, "clone", R"({"name": "ds1", "clone_file": "list.txt"})", ""},
    {false, false, "clone ds1 ds2", 2, "", "{}", "unrecognized arguments: ds2"},
    {false, false, "clone --hard ds1", OK, "clone", R"({"hard_download": true})", ""},
    {false, false, "clone --ch ds1", OK, "clone", R"({"change_file_path": true, "name": "ds1"})", ""},
    {false, false, "clone -- -odd", OK, "clone", R"({"name": "-odd"})", ""},
    // ---- add / update / rm ----
    {false, false, "add", OK, "add",
     R"({"dataset_file": null, "sample_file": null, "extra_file": null, "paths": null, "target_dir": "",
         "parse_mode": "scp", "data_quality_switch": "on"})",
     ""},
    {false, false, "add -p a b c -td out", OK, "add", R"({"paths": ["a", "b", "c"], "target_dir": "out"})", ""},
    {false, false, "add -p", 2, "", "{}", "argument -p/--paths: expected at least one argument"},
    {false, false, "add -p -td x", 2, "", "{}", "argument -p/--paths: expected at least one argument"},
    {false, false, "add --paths=a b", 2, "", "{}", "unrecognized arguments: b"},
    {false, false, "add -pm jsonl -p x.jsonl", OK, "add", R"({"parse_mode": "jsonl", "paths": ["x.jsonl"]})", ""},
    {false, false, "add -pm csv", 2, "", "{}", "argument -pm/--parse-mode: invalid choice: 'csv'"},
    {false, false, "add -sf s.jsonl -dqs off", OK, "add", R"({"sample_file": "s.jsonl", "data_quality_switch": "off"})",
     ""},
    {false, false, "update -sf s.jsonl", OK, "update",
     R"({"sample_file": "s.jsonl", "dataset_file": null, "data_quality_switch": "on", "extra_file": "-"})", ""},
    {false, false, "update -ef e.jsonl", 2, "", "{}", "unrecognized arguments: -ef e.jsonl"},
    {false, false, "rm -ef e.jsonl", OK, "rm", R"({"extra_file": "e.jsonl", "data_quality_switch": "-"})", ""},
    {false, false, "rm -dqs off", 2, "", "{}", "unrecognized arguments: -dqs off"},
    {false, false, "rm -p a", 2, "", "{}", "unrecognized arguments: -p a"},
    // ---- batch ----
    {false, false, "batch update -sf s.jsonl -m note", OK, "batch update",
     R"({"sample_file": "s.jsonl", "comment": "note"})", ""},
    {false, false, "batch update -sf s.jsonl", 2, "", "{}", "required: -m/--comment"},
    {false, false, "batch release -id 17 -m note", OK, "batch release", R"({"record_id": "17", "comment": "note"})",
     ""},
    {false, false, "batch release --record 17 --comm note", OK, "batch release",
     R"({"record_id": "17", "comment": "note"})", ""},
    {false, false, "batch release -m note", 2, "", "{}", "required: -id/--record-id"},
    {false, false, "batch publish", 2, "", "{}", "argument {update,release}: invalid choice: 'publish'"},
    {false, false, "batch update -sf s -m n extra", 2, "", "{}", "unrecognized arguments: extra"},
    // ---- release / version / info / clear / push ----
    {false, false, "release -m note", OK, "release",
     R"({"comment": "note", "version": "", "ds_name": "", "ds_id": ""})", ""},
    {false, false, "release", 2, "", "{}", "required: -m/--comment"},
    {false, false, "release -m note -v v3 -n ds -id 9", OK, "release",
     R"({"version": "v3", "ds_name": "ds", "ds_id": "9"})", ""},
    {false, false, "release -m=note", OK, "release", R"({"comment": "note"})", ""},
    {false, false, "release -m", 2, "", "{}", "argument -m/--comment: expected one argument"},
    {false, false, "version", OK, "version", R"({"ds_name": "", "ds_id": ""})", ""},
    {false, false, "version -n ds", OK, "version", R"({"ds_name": "ds"})", ""},
    {false, false, "version -i 5", OK, "version", R"({"ds_id": "5"})", ""},
    {false, false, "version -m x", 2, "", "{}", "unrecognized arguments: -m x"},
    {false, false, "info -id 5", OK, "info", R"({"ds_id": "5", "ds_name": ""})", ""},
    {false, false, "clear", OK, "clear", "{}", ""},
    {false, false, "clear now", 2, "", "{}", "unrecognized arguments: now"},
    // ---- annotate ----
    {false, false, "annotate -f a.jsonl -c desc", OK, "annotate", R"({"file": "a.jsonl", "comment": "desc"})", ""},
    {false, false, "annotate -f a.jsonl", 2, "", "{}", "required: -c/--comment"},
    {false, false, "annotate", 2, "", "{}", "required: -f/--file, -c/--comment"},
    // ---- search ----
    {false, false, "search", OK, "search",
     R"({"ds_attr": null, "ds_ann": null, "raw_attr": null, "raw_ann": null, "raw_feat": null,
         "by_sample_id": null, "save_index": null, "save_sample_id": null, "save_sample": null,
         "pagination": "1,10"})",
     ""},
    {false, false, "search --ds-attr a b --raw-ann c", OK, "search",
     R"({"ds_attr": ["a", "b"], "raw_ann": ["c"], "pagination": "1,10"})", ""},
    {false, false, "search --ds-annotation x --raw-data-attr y --raw-data-feat z", OK, "search",
     R"({"ds_ann": ["x"], "raw_attr": ["y"], "raw_feat": ["z"]})", ""},
    {false, false, "search --ds-an x", OK, "search", R"({"ds_ann": ["x"]})", ""},
    {false, false, "search --raw-a x", 2, "", "{}", "ambiguous option: --raw-a could match --raw-attr, --raw-ann"},
    {false, false, "search --raw-f x", OK, "search", R"({"raw_feat": ["x"]})", ""},
    {false, false, "search --save-sample out.jsonl", OK, "search",
     R"({"save_sample": "out.jsonl", "save_sample_id": null})", ""},
    {false, false, "search --save-s out", 2, "", "{}",
     "ambiguous option: --save-s could match --save-sample-id, --save-sample"},
    {false, false, "search -p 20,2 --by-sample-id ids.txt", OK, "search",
     R"({"pagination": "20,2", "by_sample_id": "ids.txt"})", ""},
    {false, false, "search -h", 0, "", "{}", ""},
    {false, false, "search --ds-attr", 2, "", "{}", "expected at least one argument"},
    // ---- external edition ----
    {true, false, "", OK, "", R"({"debug": false, "target_idc": "-"})", ""},
    {true, false, "-h", 0, "", "{}", ""},
    {true, false, "--debug push", OK, "push", R"({"debug": true})", ""},
    {true, false, "--target-idc d6 push", 2, "", "{}", "invalid choice: 'd6'"},
    {true, false, "search", 2, "", "{}", "invalid choice: 'search'"},
    {true, false, "batch", 2, "", "{}", "invalid choice: 'batch'"},
    {true, false, "annotate -f a -c b", 2, "", "{}", "invalid choice: 'annotate'"},
    {true, false, "test", 2, "", "{}", "invalid choice: 'test'"},
    {true, true, "test --path x.wav", OK, "test", R"({"path": "x.wav"})", ""},
    {true, true, "--pc 2 clear", OK, "clear", R"({"pc": "2"})", ""},
    {true, false, "create -n demo", OK, "create",
     R"({"name": "demo", "zh_name": "", "dataset_file": null, "sample_file": null, "extra_file": null,
         "type": "-", "group": "-", "data_quality_switch": "-"})",
     ""},
    {true, false, "create -n demo -zhn 演示", OK, "create", R"({"zh_name": "演示"})", ""},
    {true, false, "create -n demo --zh x", OK, "create", R"({"zh_name": "x"})", ""},
    {true, false, "create -n demo -t phy", 2, "", "{}", "unrecognized arguments: -t phy"},
    {true, false, "create -n demo -g g001", 2, "", "{}", "unrecognized arguments: -g g001"},
    {true, false, "create", 2, "", "{}", "required: -n/--name"},
    {true, false, "clone ds1", OK, "clone",
     R"({"name": "ds1", "clone_file": null, "version": "-", "hard_download": "-"})", ""},
    {true, false, "clone -v 1 ds1", 2, "", "{}", "unrecognized arguments: -v ds1"},
    {true, false, "clone -hd ds1", 2, "", "{}", "argument -h/--help: ignored explicit argument 'd'"},
    {true, false, "add -sf s.jsonl", OK, "add",
     R"({"sample_file": "s.jsonl", "paths": "-", "data_quality_switch": "-"})", ""},
    {true, false, "add -p a", 2, "", "{}", "unrecognized arguments: -p a"},
    {true, false, "update -df d.json", OK, "update", R"({"dataset_file": "d.json", "data_quality_switch": "-"})", ""},
    {true, false, "update -dqs off", 2, "", "{}", "unrecognized arguments: -dqs off"},
    {true, false, "rm -ef e", OK, "rm", R"({"extra_file": "e"})", ""},
    {true, false, "release -m note", OK, "release", R"({"comment": "note", "version": "", "ds_name": "", "ds_id": ""})",
     ""},
    {true, false, "version -id 3", OK, "version", R"({"ds_id": "3"})", ""},
    {true, false, "info -n ds", OK, "info", R"({"ds_name": "ds"})", ""},
    {true, false, "clear", OK, "clear", "{}", ""},
};

// Runs each row through the parser and compares by the status the row expects, not the one it got.
// A row that ends the wrong way can therefore report several failures, the status mismatch being
// the first.
TEST(GrammarTable, EveryCommandLineGivesItsStatusValuesAndHandler) {
    // Keeps the test from passing on a table that was emptied or cut down by mistake.
    ASSERT_GE(std::size(kRows), 100u);
    for (const Row& row : kRows) {
        // Adds the edition, the mode and the command line to the failures of this row, for example
        // "external+test: ds --pc 2 clear". It lasts for one turn of the loop, so rows do not mix.
        SCOPED_TRACE(std::string(row.external ? "external" : "internal") + (row.test_mode ? "+test" : "") + ": ds " +
                     row.line);
        // The words go in without the program name, so the first one is already an option or a
        // command.
        auto run = run_parse(row.external, row.test_mode, words(row.line));
        EXPECT_EQ(run.status, row.status) << run.err;
        // An error writes to the error stream only: first the usage, then the line with the
        // message.
        if (row.status == 2) {
            EXPECT_TRUE(run.out.empty());
            // rfind with position 0 tests just the start of the text, so a result of 0 means
            // "begins with". The prefix also fits the usage of a subcommand, such as "usage: ds
            // create".
            EXPECT_EQ(run.err.rfind("usage: ds", 0), 0u) << run.err;
            // Only a fragment has to match, so rows can leave out the program name. Some external
            // rows show how leftovers arise: in "clone -v 1 ds1" the option -v is unknown, 1 fills
            // the name, and "-v ds1" remains. In "clone -hd ds1" there is no -hd, so it is read as
            // -h with the text "d" attached, which a flag refuses.
            EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
            // Separates the program or command name from the message, which the fragment above
            // does not cover.
            EXPECT_NE(run.err.find(": error: "), std::string::npos);
        }
        // Help is the mirror image of an error: the page goes to standard output and the error
        // stream stays empty.
        if (row.status == 0) {
            EXPECT_EQ(run.out.rfind("usage: ds", 0), 0u) << run.out;
            EXPECT_TRUE(run.err.empty());
        }
        // Help and error rows stop here, so their handler and values columns are placeholders.
        if (row.status != OK) continue;
        EXPECT_EQ(run.parsed.handler, row.handler);
        // Parsing the expected text makes this a comparison of JSON values, so key order, blanks
        // and line breaks in a row do not matter.
        auto expected = util::Json::parse(row.values);
        for (const auto& [key, value] : expected.items()) {
            // The marker is tested before any comparison, so a row cannot expect an option to hold
            // the literal text "-".
            if (value == "-") {
                // An absent key is stricter than a null one: "push" without test mode must not
                // carry pc at all, and the external "create" must not carry type or group.
                EXPECT_FALSE(run.parsed.values.contains(key)) << key;
            } else {
                // Stops before the lookup below when the key is missing, so that an absent key is
                // not confused with a null value. This is a fatal check: it leaves the whole test,
                // and the rows after this one are not run.
                ASSERT_TRUE(run.parsed.values.contains(key)) << key;
                // The type counts as well as the content. --pc 4 stays the text "4" and is not
                // converted by the parser, flags are booleans, and options taking several words
                // are arrays. "add -p a b c -td out" gives paths ["a", "b", "c"], because -td ends
                // the list; "--paths=a b" takes only a and leaves b over.
                EXPECT_EQ(run.parsed.values[key], value) << key;
            }
        }
    }
}

// The table compares fragments of messages; this test fixes the name in front of them and the
// usage that goes with it.
TEST(GrammarTable, ErrorsNameTheCommandTheyBelongTo) {
    auto sub = run_parse(false, false, {"create", "-n", "demo"});
    // The leading line break requires the message to start its own line, right after the usage,
    // with the name of the subcommand.
    EXPECT_NE(sub.err.find("\nds create: error: "), std::string::npos);
    auto nested = run_parse(false, false, {"batch", "release", "-m", "x"});
    // Only -id is missing, yet the usage lists both options, without square brackets because they
    // are required. It names the full path "ds batch release".
    EXPECT_EQ(nested.err.rfind("usage: ds batch release [-h] -id RECORD_ID -m COMMENT\n", 0), 0u) << nested.err;
    // Leftover words are reported against the whole command line.
    auto extra = run_parse(false, false, {"push", "--debug"});
    // The name here is "ds" and not "ds push", although the unknown option came after the command.
    EXPECT_NE(extra.err.find("\nds: error: unrecognized arguments: --debug\n"), std::string::npos);
}

// The path holds one entry per command level, outermost first.
TEST(GrammarTable, CommandPathFollowsNesting) {
    auto run = run_parse(false, false, {"--debug", "batch", "update", "-sf", "s", "-m", "c"});
    // The global option before the command and the options after it leave no trace in the path.
    EXPECT_EQ(run.parsed.command_path, (std::vector<std::string>{"batch", "update"}));
    // Without arguments the parse succeeds with an empty path, so callers must not assume a first
    // element.
    EXPECT_EQ(run_parse(false, false, {}).parsed.command_path, std::vector<std::string>{});
}

}  // namespace
}  // namespace ds::cli
