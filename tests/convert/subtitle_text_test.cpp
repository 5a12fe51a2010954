// What a subtitle track's packets say about its text, and what ffprobe's
// answers about packets say, from bytes made here (by iconv, as a subtitle
// editor on Windows would have written them) and from JSON in ffprobe's form.
#include "convert/probe/subtitle_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "convert/probe/reader_answers.h"
#include "convert/probe/track_survey.h"

namespace {

using namespace std::string_literals;

std::string encode(const std::string& utf8, const char* encoding) {
    const iconv_t converter = ::iconv_open(encoding, "UTF-8");
    std::string input = utf8;
    std::string output(input.size() * 4, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    EXPECT_NE(::iconv(converter, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1))
        << encoding;
    ::iconv_close(converter);
    output.resize(output.size() - out_left);
    return output;
}

std::vector<std::string> encode_all(const std::vector<std::string>& cues, const char* encoding) {
    std::vector<std::string> packets;
    for (const std::string& cue : cues) {
        packets.push_back(encode(cue, encoding));
    }
    return packets;
}

const std::vector<std::string> german = {
    "Guten Abend, meine Damen und Herren.", "Größe und Übermut gehen Hand in Hand.",
    "Schön, dass Sie da sind.", "Das ist nicht für jeden.", "Wir sehen uns morgen früh."};
const std::vector<std::string> simplified = {"这是一部电影的字幕。", "他说：我不知道你在说什么。",
                                             "我们明天再见吧！", "好的，再见！"};
const std::vector<std::string> traditional = {"這是一部電影的字幕。", "他說：我不知道你在說什麼。",
                                              "我們明天再見吧！", "謝謝你的幫助。"};
const std::vector<std::string> japanese = {"これは映画の字幕です。",
                                           "彼は言った：何を言っているのか分からない。",
                                           "また明日会いましょう。"};
const std::vector<std::string> korean = {"안녕하세요. 이것은 영화 자막입니다.", "내일 다시 만나요.",
                                         "감사합니다, 친구."};

TEST(SubtitleText, FindsTheEncodingAsTheWindowsSupersetIconvNames) {
    const struct {
        const std::vector<std::string>& cues;
        const char* encoding;
        const char* expected;
    } cases[] = {
        // Read as ISO-8859-1, which Windows' cp1252 extends with ’ “ ” € …
        {german, "WINDOWS-1252", "WINDOWS-1252"}, {simplified, "GBK", "GB18030"},
        {simplified, "GB18030", "GB18030"},       {traditional, "BIG5", "CP950"},
        {japanese, "SHIFT_JIS", "CP932"},         {korean, "EUC-KR", "CP949"},
    };
    for (const auto& c : cases) {
        const SubtitleText text = read_subtitle_text(encode_all(c.cues, c.encoding), false);
        EXPECT_EQ(text, (SubtitleText{c.expected, static_cast<int>(c.cues.size()), 0}))
            << c.encoding << ": " << text.encoding << " " << text.unreadable;
    }
}

TEST(SubtitleText, LeavesUtf8AsItIs) {
    std::vector<std::string> cues = simplified;
    cues.insert(cues.end(), german.begin(), german.end());
    EXPECT_EQ(read_subtitle_text(cues, false), (SubtitleText{"", 9, 0}));
    EXPECT_EQ(read_subtitle_text({}, false), (SubtitleText{"", 0, 0}));
}

// A cue that is not in the track's encoding cannot be converted, and is
// counted; the rest of the track comes through.
TEST(SubtitleText, CountsCuesThatStillCannotBeRead) {
    std::vector<std::string> packets = encode_all(simplified, "GB18030");
    packets.emplace_back("\x81\x20\x81\x20 broken");
    EXPECT_EQ(read_subtitle_text(packets, false), (SubtitleText{"GB18030", 5, 1}));
}

// mov_text: a length, the text, style boxes; gaps between cues are empty
// samples. ffmpeg never converts it, so a cue that is not UTF-8 is lost.
TEST(SubtitleText, ReadsMovTextAfterItsLengthAndCannotConvertIt) {
    const auto sample = [](const std::string& text, const std::string& boxes) {
        return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size())} +
               text + boxes;
    };
    // A style box, whose bytes are no text.
    const std::string styl = "\0\0\0\x12styl\0\x01\0\0\0\x05\0\x01\x12\xff\xff\xff"s;
    const std::vector<std::string> utf8 = {sample("Hello", styl), sample("", ""),
                                           sample("Grüße", "")};
    EXPECT_EQ(read_subtitle_text(utf8, true), (SubtitleText{"", 2, 0}));
    const std::vector<std::string> legacy = {sample("Hello", ""), sample("", ""),
                                             sample(encode("Grüße", "WINDOWS-1252"), "")};
    EXPECT_EQ(read_subtitle_text(legacy, true), (SubtitleText{"", 2, 1}));
}

TEST(SubtitleText, ReadsTheSurveysPayloadsByteForByte) {
    // Bytes that are not UTF-8, a quote, and an empty cue: base64 carries them as they are.
    const auto survey = decode_survey(R"({"streams": [
        {"index": 2, "packets": 2, "cues": ["Q2Fm6SAgY3LobWUgIiAgl2rg", ""], "read_to_end": true},
        {"index": 5, "packets": 1, "cues": ["SGVsbG8="]}]})");
    ASSERT_TRUE(survey);
    ASSERT_EQ(survey->streams.size(), 2U);
    EXPECT_EQ(survey->streams[0].cues,
              (std::vector<std::string>{"Caf\xe9  cr\xe8me \"  \x97j\xe0", ""}));
    EXPECT_TRUE(survey->streams[0].read_to_end);
    EXPECT_EQ(survey->streams[1].cues, std::vector<std::string>{"Hello"});
    EXPECT_FALSE(survey->streams[1].read_to_end);
    // The answer about a source, which the stand-in reader gives to anything.
    EXPECT_FALSE(decode_survey(R"({"streams": [{"index": 0, "type": "video"}]})"));
    EXPECT_FALSE(decode_survey(R"({"streams": [{"index": 0, "packets": 1, "cues": [7]}]})"));
    EXPECT_FALSE(decode_survey("garbage"));
}

TEST(SubtitleText, ReadsPacketCountsWhereAStreamWithoutPacketsHasNone) {
    const auto survey = decode_survey(R"({"streams": [
        {"index": 0, "packets": 50},
        {"index": 1, "packets": 77},
        {"index": 2, "packets": 0}]})");
    ASSERT_TRUE(survey);
    std::map<int, std::int64_t> counts;
    for (const auto& stream : survey->streams) {
        counts[stream.index] = stream.packets;
    }
    EXPECT_EQ(counts, (std::map<int, std::int64_t>{{0, 50}, {1, 77}, {2, 0}}));
    for (const char* other :
         {R"({"streams": [{"index": 0, "type": "video"}]})", R"({"streams": []})", "",
          "Segmentation fault", R"({"streams": [{"index": 0, "packets": "50"}]})"}) {
        EXPECT_FALSE(decode_survey(other)) << other;
    }
}

}  // namespace
