// Memos as Markdown notes: to one file, read back by a CommonMark parser as the text that
// was typed, and to a folder, one note per memo under a name made of its first line.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "testutil.h"

namespace {

// What a CommonMark parser made of the notes, as text: headings and paragraphs as lines,
// hard breaks as line feeds, character references resolved. Any other element is kept
// as its tag, so that markup that should not be there shows.
std::string html_as_text(std::string html) {
  const std::pair<std::string, std::string> kReplace[] = {
      {"<h2>", "# "}, {"</h2>\n", "\n"}, {"<p>", ""}, {"</p>\n", "\n"}, {"<br />\n", "\n"},
  };
  for (const auto& [from, to] : kReplace) {
    for (std::size_t at = html.find(from); at != std::string::npos; at = html.find(from, at)) {
      html.replace(at, from.size(), to);
      at += to.size();
    }
  }
  std::string text;
  const std::pair<std::string, std::string> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (std::size_t at = 0; at < html.size();) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (html.compare(at, entity.size(), entity) == 0) {
        text += character;
        at += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) text += html[at++];
  }
  return text;
}

// Memos whose text Markdown would read as marks, and records of other kinds.
std::string notes_data() {
  std::string d;
  d += "\"i\",\"NAME\",\"TEL1\"\n\"D\",\"見本\",\"03\"\n";  // a card: no note
  d += "\"i\",\"MEM1\",\"XTRA\"\n";
  d += "\"D\",\"買い物\x1F牛乳\x1F\x1F卵\x1F\"\n";
  d += "\"D\",\"C# と ## の話\x1F# 見出しではない\x1F- 箇条書きでもない\x1F+ 同じく\x1F= "
       "下線でもない"
       "\x1F"
       "12. 番号でもない\x1F"
       "3) これも\x1F\tタブ始まり\x1F  空白始まり\x1F"
       "*強調*_下線_ `code` [link](x) <b>&amp; !|~ \\ 終わり\\\"\n";
  d += "\"D\",\"\",\"自由\x1F二行\"\n";
  d += "\"D\",\"" + long_line() + "\"\n";
  d += "\"i\",\"ETDY\",\"TIM1\",\"MEM1\"\n";
  d += "\"D\",\"19940301\",,\"日付だけの予定\"\n";  // a start: an event, no note
  d += "\"D\",\"未定\",,\"いつか\"\n";              // no start: a note
  d += "\"D\",\"未定\",,\"\"\n";                    // nor any text
  return crlf(sjis(d));
}

class ExportNotesTest : public ::testing::Test {
 protected:
  RunResult run(const std::string& text, const std::string& data = "notes.dat") {
    if (!dir.exists(data)) dir.write(data, notes_data());
    return run_lumarin_exe({dir.file(data), text, "--notes"});
  }
  TempDir dir;
};

TEST_F(ExportNotesTest, OneDocumentReadBackAsTyped) {
  const RunResult r = run(dir.file("notes.md"));
  EXPECT_EQ(0, r.status) << utf8(r.out);
  EXPECT_BYTES(report(8), r.out);
  const std::string expected =
      "## 買い物\n"
      "\n"
      "牛乳\\\n"
      "\\\n"
      "卵\n"
      "\n"
      "## C\\# と \\#\\# の話\n"
      "\n"
      "\\# 見出しではない\\\n"
      "\\- 箇条書きでもない\\\n"
      "\\+ 同じく\\\n"
      "\\= 下線でもない\\\n"
      "12\\. 番号でもない\\\n"
      "3\\) これも\\\n"
      "&#9;タブ始まり\\\n"
      "&#32;&#32;空白始まり\\\n"
      "\\*強調\\*\\_下線\\_ \\`code\\` \\[link\\](x) \\<b\\>\\&amp; \\!\\|\\~ \\\\ 終わり\\\\\n"
      "\n"
      "## メモ\n"
      "\n"
      "XTRA: 自由\\\n"
      "二行\n"
      "\n"
      "## 長い行を折り返す長い行を折り返す長い行を折り返す長い行を折…\n"
      "\n" +
      long_line() +
      "\n"
      "\n"
      "## いつか\n"
      "\n"
      "ETDY: 未定\n"
      "\n"
      "## 予定\n"
      "\n"
      "ETDY: 未定\n";
  EXPECT_UTF8(expected, dir.read("notes.md"));

  SKIP_OR_FAIL_WITHOUT(!find_program("cmark").empty(), "cmark");
  RunOptions options;
  options.exe = find_program("cmark");
  const RunResult parsed = run_lumarin_exe({dir.file("notes.md")}, options);
  ASSERT_EQ(0, parsed.status) << parsed.err;
  EXPECT_UTF8(
      "# 買い物\n"
      "牛乳\n"
      "\n"
      "卵\n"
      "# C# と ## の話\n"
      "# 見出しではない\n"
      "- 箇条書きでもない\n"
      "+ 同じく\n"
      "= 下線でもない\n"
      "12. 番号でもない\n"
      "3) これも\n"
      "\tタブ始まり\n"
      "  空白始まり\n"
      "*強調*_下線_ `code` [link](x) <b>&amp; !|~ \\ 終わり\\\n"
      "# メモ\n"
      "XTRA: 自由\n"
      "二行\n"
      "# 長い行を折り返す長い行を折り返す長い行を折り返す長い行を折…\n" +
          long_line() +
          "\n"
          "# いつか\n"
          "ETDY: 未定\n"
          "# 予定\n"
          "ETDY: 未定\n",
      html_as_text(parsed.out));
}

// One note per memo: front matter with its UID, a name of its first line with the
// characters no file name may hold as "_", numbers for names that coincide without
// regard to case, the user's own note of the same name kept.
TEST_F(ExportNotesTest, FolderNamesAndFrontMatter) {
  std::string d = "\"i\",\"MEM1\"\n";
  for (const char* memo : {"会議\x1F一回目", "会議", "Note", "note", "NOTE", "a/b:c*d?\"e<f>g|h\\i",
                           ".hidden", "\x1F二行目だけ", "会議\x1F三回目", "con", "COM1"}) {
    d += std::string("\"D\",\"") + memo + "\"\n";
  }
  d += "\"D\",\"" + long_line() + "\"\n";
  dir.write("names.dat", crlf(sjis(d)));
  dir.write("notes/会議.md", "# 私のメモ\n");
  ASSERT_EQ(0, run(dir.file("notes"), "names.dat").status);

  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("notes"))) {
    names.insert(entry.path().filename().string());
  }
  const std::string cut = "長い行を折り返す長い行を折り返す長い行を折り返す長い行を折";
  const std::set<std::string> expected = {
      "会議.md",    "会議 2.md", "会議 3.md", "会議 4.md",
      "Note.md",    "note 2.md", "NOTE 3.md", "a_b_c_d__e_f_g_h_i.md",
      "_hidden.md", "メモ.md",   "_con.md",   "_COM1.md",
      cut + "り.md"};
  EXPECT_EQ(expected, names);
  EXPECT_EQ("# 私のメモ\n", dir.read("notes/会議.md"));
  const std::string second = dir.read("notes/会議 2.md");
  EXPECT_EQ(0u, second.find("---\nuid: ")) << second;
  EXPECT_NE(std::string::npos, second.find("\n---\n\n## 会議\n\n一回目\n")) << second;

  // Again, with the user's note gone: each memo keeps its own note (found by its UID),
  // and the freed name is left free.
  std::filesystem::remove(dir.file("notes/会議.md"));
  ASSERT_EQ(0, run(dir.file("notes"), "names.dat").status);
  std::set<std::string> again;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("notes"))) {
    again.insert(entry.path().filename().string());
  }
  std::set<std::string> expectedAgain = expected;
  expectedAgain.erase("会議.md");
  EXPECT_EQ(expectedAgain, again);
  EXPECT_EQ(second, dir.read("notes/会議 2.md"));
}

}  // namespace
