// The SMS PDU codec: SMS-SUBMIT out, SMS-DELIVER in, and the message list
// answer of "AT+CMGL=4". Pure functions, callable from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "modem/ModemMessage.h"

namespace corvane::gannet {

// The hexadecimal PDU of an SMS-SUBMIT for `message`: SMSC information,
// first octet 0x11, reference 0, destination, PID and DCS of the record,
// validity 0 (5 minutes), and the GBK user text as UCS2 (at most 128 code
// units). Empty when the SMSC or peer number is not a text of digits.
std::string EncodeSubmitPdu(const ModemMessage& message);

// The length for "AT+CMGS=%d": the PDU's octets minus the SMSC information.
// -1 for a text too short to hold the SMSC length octet.
int SubmitTpduLength(std::string_view pduHex);

// The alphabet of a TP-DCS value (GSM 03.38, 4): 0 default 7-bit, 4 8-bit
// data, 8 UCS2. Message classes (class 0 "flash" included) and waiting
// indications do not change how the text is read.
int SmsAlphabetOf(uint8_t dcs);

// Fills every field of `message` but storage index and id from one PDU line
// laid out as an SMS-DELIVER: 7-bit text through the whole GSM 03.38 table
// and its extension, alphanumeric originators as text, and the
// concatenation element of a user data header (the header itself is not
// text). Reads only inside `pduHex`, whatever its length
// fields claim: fields past the end stay empty and the result is false.
bool DecodeDeliverPdu(std::string_view pduHex, ModemMessage& message);

// Decodes each "+CMGL: <index>,..." entry of a list answer into the next
// record of `records` (zeroed first); stops when the array is full. An
// index that is not a number of 0..32767 is stored as -1. Returns the count.
int ParseMessageList(std::string_view answer, std::span<ModemMessage> records);
// The same for an answer still arriving: only entries whose PDU line has
// ended are taken; `consumed` is the length of `partial` they cover.
size_t TakeListEntries(std::string_view partial, std::span<ModemMessage> records, size_t& consumed);

}  // namespace corvane::gannet
