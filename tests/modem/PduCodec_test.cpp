/*
 * Checks the conversion between SMS text and the hex PDUs a GSM modem exchanges, in both
 * directions, without a modem or a thread. Submissions are compared with a PDU spelled out field
 * by field and then read back by libgammu, so a mistake shared by our encoder and decoder can't
 * hide. Received PDUs come from the test builders, from libgammu and from pinned strings, and are
 * decoded into a ModemMessage whose text fields hold GBK. The last tests cover number
 * normalisation and the splitting of a whole AT+CMGL answer into records.
 */
#include "modem/PduCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "GammuPdu.h"
#include "modem/PhoneNumber.h"
#include "foundation/GbkCodec.h"
#include "modem/PduDigits.h"
#include "TestPdu.h"

namespace corvane::gannet {
namespace {

// Builds the input of EncodeSubmitPdu as UCS2 (coding 8). The text is stored as GBK, so each
// submission test also runs the GBK to UCS2 step, and only characters that GBK has can be used
// here.
ModemMessage Outgoing(const std::string& smsc, const std::string& peer, const std::string& utf8) {
  ModemMessage m = EmptyModemMessage();
  SetField(m.szSmsc, smsc);
  SetField(m.szPeer, peer);
  m.nDcs = 8;
  SetField(m.szText, Utf8ToGbk(utf8));
  return m;
}

TEST(PduDigits, SemiOctetsPadOddNumbersAndDropThePadding) {
  // Digits are swapped within each pair, and an odd last digit is paired with F: "123" becomes 21
  // and F3. An even count such as "1234" takes no filler, so decoding must drop an F without ever
  // losing a digit.
  EXPECT_EQ(ToSemiOctets("123"), "21F3");
  EXPECT_EQ(ToSemiOctets("1234"), "2143");
  EXPECT_EQ(FromSemiOctets("21F3"), "123");
  EXPECT_EQ(FromSemiOctets("2143"), "1234");
  std::string hex;
  AppendHexOctet(hex, 0xAB);
  AppendHexOctet(hex, 0x05);
  EXPECT_EQ(hex, "AB05");
  // Both letter cases are accepted in one octet, although AppendHexOctet writes upper case.
  EXPECT_EQ(HexOctet('A', 'b'), 0xAB);
}

TEST(EncodeSubmitPdu, LaysOutTheWholeSubmission) {
  std::string pdu = EncodeSubmitPdu(Outgoing("8611111111111", "8613912345678", "abc"));
  // By line: the SMSC field (08 counts the type octet 91 and seven octets of digits), the first
  // octet and message reference, the recipient (0D is 13 digits, not octets), protocol and coding,
  // the validity period, the text length and the text. The length is 06 because UCS2 counts
  // octets: three characters of two octets each.
  EXPECT_EQ(pdu,
            "0891681111111111F1"
            "1100"
            "0D91683119325476F8"
            "0008"
            "00"
            "06"
            "006100620063");
  // AT+CMGS wants the length without the SMSC field. That field is 9 octets here, its own length
  // octet and the 8 it counts, so this 30-octet PDU gives 21.
  EXPECT_EQ(SubmitTpduLength(pdu), static_cast<int>(pdu.size() / 2) - 9);
}

TEST(EncodeSubmitPdu, RefusesNumbersThatAreNotDigits) {
  // An empty result is the refusal. A CR LF let through in a number would end up inside what is
  // sent to the modem, so the check covers the SMSC and the recipient alike, and an empty
  // recipient is refused too.
  EXPECT_EQ(EncodeSubmitPdu(Outgoing("8611111111111", "86139\r\nAT", "abc")), "");
  EXPECT_EQ(EncodeSubmitPdu(Outgoing("ERROR", "8613912345678", "abc")), "");
  EXPECT_EQ(EncodeSubmitPdu(Outgoing("8611111111111", "", "abc")), "");
}

// Our submissions as libgammu reads them: numbers odd and even, ASCII and
// Chinese text, the longest text a message takes.
TEST(EncodeSubmitPdu, LibgammuReadsWhatWeWrite) {
  struct Case {
    std::string smsc, peer, text;
  };
  // The 12-digit numbers need no F filler, the 13-digit and 7-digit ones do. Seventy characters
  // are the limit because UCS2 takes 140 octets for them, whether they are ASCII or Chinese.
  const std::vector<Case> cases = {
      {"8613800100500", "8613912345678", "hello"},
      {"861380010050", "861391234567", "你好，世界 abc"},
      {"8613800100500", "8610086", std::string(70, 'x')},
      {"8613800100500", "8613912345678",
       [] {
         std::string s;
         for (int i = 0; i < 70; ++i) s += "短";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer + " " + c.text);
    test::GammuSms sms = test::GammuDecode(EncodeSubmitPdu(Outgoing(c.smsc, c.peer, c.text)));
    ASSERT_TRUE(sms.ok);
    // The plus sign comes from the number type 91, international, so this also proves that the
    // type octet is right.
    EXPECT_EQ(sms.smsc, "+" + c.smsc);
    EXPECT_EQ(sms.number, "+" + c.peer);
    EXPECT_EQ(sms.text, c.text);
    EXPECT_EQ(sms.coding, 8);
  }
}

TEST(DecodeDeliverPdu, ReadsSevenBitHello) {
  // The length 5 counts septets. Five septets are 35 bits and fill five octets, the last one only
  // partly, so the decoder has to go by the septet count and not by the octets present.
  std::string pdu = test::DeliverPdu("8613800100500", "8613912345678", 0, "12050113451032", 5, "E8329BFD06");
  ModemMessage m = EmptyModemMessage();
  EXPECT_TRUE(DecodeDeliverPdu(pdu, m));
  EXPECT_EQ(FieldText(m.szSmsc), "8613800100500");
  EXPECT_EQ(FieldText(m.szPeer), "8613912345678");  // odd digit count: the padding F is gone
  EXPECT_EQ(FieldText(m.szTime), "12050113451032");
  EXPECT_EQ(m.nDcs, 0);
  EXPECT_EQ(FieldText(m.szText), "hello");
}

// With coding 4 the length counts octets, and the bytes land in szText as they are. They must not
// pass through the GBK conversion, which has no meaning for a byte such as FF.
TEST(DecodeDeliverPdu, KeepsEightBitDataBytes) {
  std::string pdu = test::DeliverPdu("8613800100500", "8610086", 4, "12050113451032", 3, "01FF7F");
  ModemMessage m = EmptyModemMessage();
  EXPECT_TRUE(DecodeDeliverPdu(pdu, m));
  EXPECT_EQ(FieldText(m.szText), std::string("\x01\xFF\x7F", 3));
}

TEST(DecodeDeliverPdu, TurnsUcs2IntoGbkAndMarksWhatGbkLacks) {
  ModemMessage m = EmptyModemMessage();
  EXPECT_TRUE(DecodeDeliverPdu(test::Ucs2DeliverPdu("8613912345678", "12050113451032", "温度告警"), m));
  EXPECT_EQ(GbkToUtf8(FieldText(m.szText)), "温度告警");
  m = EmptyModemMessage();
  // The emoji lies outside the 16-bit range and arrives as a surrogate pair. The two units must
  // give one question mark, not two.
  EXPECT_TRUE(DecodeDeliverPdu(test::Ucs2DeliverPdu("8613912345678", "12050113451032", "ok 😀"), m));
  EXPECT_EQ(FieldText(m.szText), "ok ?");
}

// SMS-DELIVER PDUs written by libgammu: 7-bit and UCS2, odd and even
// numbers, up to 160 septets.
TEST(DecodeDeliverPdu, ReadsWhatLibgammuWrites) {
  struct Case {
    std::string sender, text;
    int coding;
  };
  // The 160 letters are the 7-bit maximum: 160 septets of 7 bits pack into exactly 140 octets.
  const std::vector<Case> cases = {
      {"8613912345678", "hello", 0},
      {"861391234567", "The quick brown fox jumps over the lazy dog 0123456789", 0},
      {"8610086", std::string(160, 'A'), 0},
      {"8613912345678", "短信测试：服务器宕机", 8},
      {"86139123456", "mixed 中文 text", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string pdu = test::GammuEncodeDeliver("8613800100500", c.sender, c.text, c.coding);
    ASSERT_FALSE(pdu.empty());
    ModemMessage m = EmptyModemMessage();
    EXPECT_TRUE(DecodeDeliverPdu(pdu, m));
    EXPECT_EQ(FieldText(m.szSmsc), "8613800100500");
    EXPECT_EQ(FieldText(m.szPeer), c.sender);
    EXPECT_EQ(m.nDcs, c.coding);
    EXPECT_EQ(GbkToUtf8(FieldText(m.szText)), c.text);
    // Only date and time are compared. The last two of the 14 digits are the time zone, which is
    // not pinned here.
    EXPECT_EQ(FieldText(m.szTime).substr(0, 12), "120501134510");
  }
}

// Length fields that claim more than the text holds: every field past the
// end stays empty and nothing outside the text is read (the sanitizer
// build watches the reads).
TEST(DecodeDeliverPdu, NeverReadsPastTheText) {
  const std::string good =
      test::DeliverPdu("8613800100500", "8613912345678", 0, "12050113451032", 5, "E8329BFD06");
  // Every proper prefix must be refused, including the empty one and those that stop between the
  // two digits of an octet. The copy into a vector matters: a std::string keeps a terminating NUL
  // after its text, and a read one byte too far would land there unnoticed.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<char> cut(good.begin(), good.begin() + static_cast<long>(n));  // exactly n bytes on the heap
    ModemMessage m = EmptyModemMessage();
    EXPECT_FALSE(DecodeDeliverPdu(std::string_view(cut.data(), cut.size()), m)) << n;
  }
  // Each claim exceeds what follows: 255 sender digits would need 128 octets where 7 are left, 160
  // septets would need 140 octets where 5 are present, and the last two claim 140 and 255 octets
  // with 4 and 1 there.
  const std::vector<std::string> lying = {
      "FF91" + std::string(20, '1'),             // SMSC length 255
      "0891683108100005F004FF91683119325476F8",  // sender of 255 digits
      test::DeliverPdu("8613800100500", "8613912345678", 0, "12050113451032", 160, "E8329BFD06"),
      test::DeliverPdu("8613800100500", "8613912345678", 8, "12050113451032", 140, "00610062"),
      test::DeliverPdu("8613800100500", "8613912345678", 4, "12050113451032", 255, "01"),
  };
  for (const auto& pdu : lying) {
    std::vector<char> bytes(pdu.begin(), pdu.end());
    ModemMessage m = EmptyModemMessage();
    EXPECT_FALSE(DecodeDeliverPdu(std::string_view(bytes.data(), bytes.size()), m)) << pdu;
    // The decode fails, but the peer field must still be terminated within its array, hence
    // strictly less than its size.
    EXPECT_LT(FieldText(m.szPeer).size(), sizeof m.szPeer);
  }
}

// SMS-DELIVER PDUs as libgammu writes them (printed once and pinned here):
// the 7-bit table with its extension, an alphanumeric sender, class-0
// (flash) texts in both alphabets, and parts of concatenated messages.
TEST(DecodeDeliverPdu, ReadsWhatRealPhonesAndNetworksSend) {
  struct Case {
    const char* what;
    std::string pdu, sender, text;
    int ref, count, seq;
  };
  // Extension characters cost two septets, so the first text has 14 characters but a length of 23
  // (hex 17): nine of them are escaped. In the last case the length 17 (hex 11) includes the
  // header: 6 octets are 48 bits, one fill bit makes 49, or 7 septets, and 10 septets of text
  // follow. A decoder that skips the fill bit wrongly garbles the whole text.
  const std::vector<Case> cases = {
      {"7-bit with the extension table",
       "0891683108100005F0000D91683119325476F800002150103154010017800D6A53DEA440EF3568C3DBF436BE0D65F3DA0001",
       "8613912345678", "@{€} ok [~]^\\|", 0, 0, 0},
      {"alphanumeric sender", "0891683108100005F00008D0C2B07B0D0000215010315401000BC2303BEC1E974131180C",
       "Bank", "Balance 100", 0, 0, 0},
      {"flash, 7-bit", "0891683108100005F0000D91683119325476F800F021501031540100056676788E06",
       "8613912345678", "flash", 0, 0, 0},
      {"flash, UCS2", "0891683108100005F0000D91683119325476F80018215010315401000495EA4FE1",
       "8613912345678", "闪信", 0, 0, 0},
      {"part 2 of 3, 16-bit reference",
       "0891683108100005F0400D91683119325476F80008215010315401000F060804123403027B2C4E8C90E85206",
       "8613912345678", "第二部分", 0x1234, 3, 2},
      {"part 1 of 2, 8-bit reference, 7-bit text after fill bits",
       "0891683108100005F0400D91683119325476F800002150103154010011050003420201A061391DF476975920",
       "8613912345678", "Part one, ", 0x42, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModemMessage m = EmptyModemMessage();
    EXPECT_TRUE(DecodeDeliverPdu(c.pdu, m));
    EXPECT_EQ(GbkToUtf8(FieldText(m.szPeer)), c.sender);
    EXPECT_EQ(GbkToUtf8(FieldText(m.szText)), c.text);
    // All three concatenation fields stay 0 for a message that is not a part, which is how callers
    // can tell the two apart.
    EXPECT_EQ(m.nConcatRef, c.ref);
    EXPECT_EQ(m.nConcatCount, c.count);
    EXPECT_EQ(m.nConcatSeq, c.seq);
  }
}

TEST(SmsAlphabetOf, ReadsEveryCodingGroup) {
  struct Case {
    int dcs, alphabet;
  };
  // Up to 7F, bits 2 and 3 choose the alphabet whatever the class bits say: 18 is UCS2 with a
  // class. From C0 on the high four bits decide: C and D are 7-bit, E is UCS2, and in F bit 2
  // picks 8-bit data, so F4 gives 4 and F1 gives 0.
  for (Case c : std::vector<Case>{{0x00, 0}, {0x04, 4}, {0x08, 8}, {0x10, 0}, {0x18, 8}, {0x11, 0},
                                  {0x24, 4}, {0x48, 8}, {0xC0, 0}, {0xD0, 0}, {0xE0, 8}, {0xF0, 0},
                                  {0xF4, 4}, {0xF1, 0}})
    EXPECT_EQ(SmsAlphabetOf(static_cast<uint8_t>(c.dcs)), c.alphabet) << std::hex << c.dcs;
}

// Every character of the default alphabet and of the extension table
// comes through: libgammu writes them, we read them back.
TEST(DecodeDeliverPdu, ReadsTheWholeDefaultAlphabet) {
  // The first two strings follow the table's order and leave out position 1B, the escape that
  // leads into the extension table. The third holds the characters reached through that escape.
  const std::vector<std::string> texts = {
      "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./",
      "0123456789:;<=>?¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà",
      "\f^{}\\[~]|€",
  };
  for (const auto& text : texts) {
    std::string pdu = test::GammuEncodeDeliver("8613800100500", "8613912345678", text, 0);
    ASSERT_FALSE(pdu.empty());
    ModemMessage m = EmptyModemMessage();
    EXPECT_TRUE(DecodeDeliverPdu(pdu, m)) << text;
    // GBK lacks a few of these; compare through the same conversion.
    EXPECT_EQ(GbkToUtf8(FieldText(m.szText)), GbkToUtf8(Utf8ToGbk(text))) << text;
  }
}

TEST(InternationalNumber, KeepsInternationalNumbersAndAddsTheCountryCodeToNational) {
  struct Case {
    std::string written, sent;
  };
  // The result is digits only. A leading plus or 00 marks a number as international and is
  // dropped, a number already starting with 86 is kept, and 10086 shows that short service numbers
  // get the country code as well.
  for (const Case& c : std::vector<Case>{{"13912345678", "8613912345678"},
                                         {"+8613912345678", "8613912345678"},
                                         {"8613912345678", "8613912345678"},
                                         {"+447700900123", "447700900123"},
                                         {"00447700900123", "447700900123"},
                                         {"10086", "8610086"}})
    EXPECT_EQ(InternationalNumber(c.written), c.sent) << c.written;
}

TEST(ParseMessageList, FillsOneRecordPerEntryInOrder) {
  std::string first =
      test::DeliverPdu("8613800100500", "8613912345678", 0, "12050113451032", 5, "E8329BFD06");
  std::string second = test::Ucs2DeliverPdu("8610086", "12050113451132", "余额");
  // The indices 2 and 7 have a gap, so nIndex must come from the header and not from the position
  // in the answer. The second header field, 1 or 0, is read or unread; both kinds are taken.
  std::string answer =
      "\r\n+CMGL: 2,1,,24\r\n" + first + "\r\n+CMGL: 7,0,,20\r\n" + second + "\r\n\r\nOK\r\n";
  std::array<ModemMessage, 256> records{};
  ASSERT_EQ(ParseMessageList(answer, records), 2);
  EXPECT_EQ(records[0].nIndex, 2);
  EXPECT_EQ(FieldText(records[0].szText), "hello");
  EXPECT_EQ(records[1].nIndex, 7);
  EXPECT_EQ(FieldText(records[1].szPeer), "8610086");
  EXPECT_EQ(GbkToUtf8(FieldText(records[1].szText)), "余额");
}

TEST(ParseMessageList, StopsWhenTheArrayIsFullAndMarksBadIndices) {
  std::string pdu = test::DeliverPdu("8613800100500", "8613912345678", 0, "12050113451032", 5, "E8329BFD06");
  // An index that is no number or is too large becomes -1, but its message is still decoded into a
  // record and counted. With room for two, the third entry is dropped and the return value is 2,
  // never the number of entries in the answer.
  std::string answer = "\r\n+CMGL: x,1,,24\r\n" + pdu + "\r\n+CMGL: 99999,1,,24\r\n" + pdu +
                       "\r\n+CMGL: 3,1,,24\r\n" + pdu + "\r\n\r\nOK\r\n";
  std::array<ModemMessage, 2> two{};
  ASSERT_EQ(ParseMessageList(answer, two), 2);
  EXPECT_EQ(two[0].nIndex, -1);
  EXPECT_EQ(two[1].nIndex, -1);
  std::array<ModemMessage, 8> eight{};
  EXPECT_EQ(ParseMessageList(answer, eight), 3);
  EXPECT_EQ(eight[2].nIndex, 3);
  EXPECT_EQ(ParseMessageList("\r\nOK\r\n", eight), 0);
  // A header without its PDU line is no entry.
  EXPECT_EQ(ParseMessageList("+CMGL: 1", eight), 0);
}

}  // namespace
}  // namespace corvane::gannet
