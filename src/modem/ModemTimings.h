// The waits and time limits of the modem dialogue. The defaults are the
// modem's own; tests shorten them to run fast.
#pragma once

namespace corvane::gannet {

struct ModemTimings {
  int idleStepMs = 300;        // state 1: between looks into the send ring
  int answerStepMs = 100;      // states 3, 6, 8: between answer reads
  int stopWaitMs = 20;         // after every step, on the stop event
  int listEveryMs = 5000;      // idle time before the store is listed
  int sendTimeoutMs = 20000;   // a submission's final answer
  int listTimeoutMs = 15000;   // a list answer
  int deleteTimeoutMs = 5000;  // a deletion answer
  int retryWaitMs = 500;       // states 4 and 9
  int deleteTries = 3;         // deletions of one index answered ERROR
  int timerMs = 1000;          // delivery of received messages
  int promptTries = 10;
  int promptWaitMs = 1000;
  int interByteMs = 100;
  int readBaseMs = 500;
  int writeBaseMs = 100;
  int lineTurnWaitMs = 30000;  // a manual command waits so long for the line
  int lateConfirmMs = 10000;   // after a timed-out submission: a late confirmation still counts
  int errorsBeforeRestart = 3; // commands answered with errors in a row before a new handshake
  int reconnectEveryMs = 3000; // between attempts to get a lost modem back
  int holdWhileDownMs = 600000; // a message waits so long for a lost modem before its attempts fail
  int concatHoldMs = 600000;   // parts of a long message wait so long for the rest
};

}  // namespace corvane::gannet
