// What the engine draws for a check (through a recording canvas) and the
// stop of a thread that does not end in time.
#include <gtest/gtest.h>

#include <thread>

#include "EngineHarness.h"
#include "TestNetwork.h"

namespace corvane {
namespace {

using test::EngineHarness;

// Checks what a network check draws and logs, and how long a stop may take. A RecordingCanvas set
// on the map turns each text, frame and line into a Drawn entry; the first test counts matching
// entries after a check, after a repaint and after the overlay timer. The TCP test reads captured
// log lines instead. The last test replaces the probes with ones that sleep through the stop, so
// StopEngine has to give up waiting, log that and return.
struct Drawn {
  std::string what;  // "text", "frame", "line"
  // For a line it holds the two end points as x1, y1, x2, y2.
  RECT32 rect;       // frame rectangle, or text position in left/top
  Colour colour;
  std::string text;
  int width = 0;
};

class RecordingCanvas : public MapCanvas {
 public:
  class Icon : public NodeIcon {
   public:
    explicit Icon(RECT32 r) : rect_(r) {}
    // Reports success without loading anything, so the tests need no picture files.
    bool ShowPicture(PictureKind, const std::string&) override { return true; }
    RECT32 Geometry() const override { return rect_; }
    void SetGeometry(const RECT32& r) override { rect_ = r; }

   private:
    RECT32 rect_;
  };
  std::unique_ptr<NodeIcon> CreateIcon(int, const RECT32& rect, PictureKind) override {
    return std::make_unique<Icon>(rect);
  }
  void DrawText(int x, int y, std::string_view utf8, LabelFont, std::optional<Colour> colour) override {
    // A text drawn without a colour is stored as 0xFFFFFFFF and so is not counted as red,
    // 0x0000FF. The text is copied because the view need not outlive the call.
    drawn.push_back({"text", {x, y, 0, 0}, colour.value_or(0xFFFFFFFF), std::string(utf8)});
  }
  void DrawFrame(const RECT32& rect, Colour colour, int width) override {
    drawn.push_back({"frame", rect, colour, "", width});
  }
  void DrawLine(int x1, int y1, int x2, int y2, PenStyle, int width, Colour colour) override {
    drawn.push_back({"line", {x1, y1, x2, y2}, colour, "", width});
  }
  void Invalidate() override { ++invalidated; }
  std::vector<Drawn> drawn;
  int invalidated = 0;
};

TEST(CheckOverlay, InProgressFrameThenTheTimeAndFrameInTheResultColour) {
  EngineHarness h;
  RecordingCanvas canvas;
  h.map->SetCanvas(&canvas);
  h.engine->StartEngine();
  NodePtr up = h.Add("192.0.2.90", "up", 300, 100);
  NodePtr down = h.Add("192.0.2.91", "down", 300, 300);
  h.net.SetEcho("192.0.2.90", {12});
  h.net.SetEcho("192.0.2.91", {-1});
  // With 1 the silent node is done after a single unanswered attempt, which the expected counts of
  // one red text and one red frame rely on.
  h.settings->NetOutTimes = 1;
  // Drops whatever adding the nodes drew, so the counts cover the check alone.
  canvas.drawn.clear();
  ASSERT_TRUE(h.RunCheck());
  const RECT32 r = up->rcIcon;
  const RECT32 grown{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
  // An entry counts only if kind, colour, rectangle and text all agree; frames are stored with an
  // empty text, which the default matches.
  auto count = [&](const std::string& what, Colour colour, const RECT32& rect, const std::string& text = "") {
    int n = 0;
    for (const auto& d : canvas.drawn)
      if (d.what == what && d.colour == colour && d.rect == rect && d.text == text) ++n;
    return n;
  };
  // The in-progress frame and the frame of a good result share colour and rectangle, so both fall
  // into this one count.
  EXPECT_EQ(count("frame", kColourCheckFrame, grown), 1 + 3) << "in progress once, then one per attempt";
  EXPECT_EQ(count("text", kColourCheckFrame, RECT32{r.right + 3, r.top + 17, 0, 0}, "12ms  "), 3);
  const RECT32 d = down->rcIcon;
  EXPECT_EQ(count("text", 0x0000FF, RECT32{d.right + 3, d.top + 17, 0, 0}, "-1ms  "), 1)
      << "red when unanswered";
  EXPECT_EQ(count("frame", 0x0000FF, RECT32{d.left - 2, d.top - 2, d.right + 2, d.bottom + 2}), 1);
  // After a repaint the view draws the whole overlay again while it shows.
  canvas.drawn.clear();
  h.engine->DrawCheckOverlay();
  // Three again from an empty list: the overlay keeps every attempt of the check, not just the
  // latest.
  EXPECT_EQ(count("text", kColourCheckFrame, RECT32{r.right + 3, r.top + 17, 0, 0}, "12ms  "), 3);
  // Called by hand in place of waiting for the timer.
  h.engine->OnOverlayTimer();
  canvas.drawn.clear();
  h.engine->DrawCheckOverlay();
  EXPECT_TRUE(canvas.drawn.empty()) << "hidden 5 s after the latest result";
  // The canvas is declared after the harness and destroyed before it, so the map must let go of
  // the pointer first.
  h.map->SetCanvas(nullptr);
}

TEST(CheckOverlay, TcpAttemptsAreLoggedInTheirOwnForm) {
  EngineHarness h;
  test::LogCapture log;
  h.engine->StartEngine();
  NodePtr web = h.Add("192.0.2.92", "web");
  web->bTcpCheck = 1;
  web->nTcpPort = 8080;
  NodePtr other = h.Add("192.0.2.93", "other");
  other->bTcpCheck = 2;  // checked by TCP, shown in the Ping form: only 1 picks the TCP text
  other->nTcpPort = 8081;
  h.net.SetTcp("192.0.2.92:8080", 4);
  h.net.SetTcpDelay(50);  // the attempt's display meets the probe under way
  ASSERT_TRUE(h.RunCheck());
  EXPECT_EQ(log.Count("TCP连接 web(192.0.2.92:8080) RTT: 4ms"), 1);
  // No answer is scripted for port 8081, hence the -1.
  EXPECT_EQ(log.Count("Ping other(192.0.2.93) RTT: -1ms"), 1);
}

// A probe that ignores the stop event for `ms`.
class StuckProbes : public Probes {
 public:
  int Echo(const std::string&, int, std::string&, int& rtt) override {
    // Longer than the 3 s the stop waits, even after the 100 ms the test lets pass first: about
    // 3500 ms are left when StopEngine is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(3600));
    rtt = -1;
    return -1;
  }
  int Probe(const std::string&, int) override { return -1; }
};

TEST(EngineStop, AThreadThatDoesNotEndInThreeSecondsIsLoggedAndTheStopGoesOn) {
  // The factory passed here gives the engine these probes in place of the scripted ones.
  EngineHarness h([](const ProbeOptions&) { return std::make_unique<StuckProbes>(); });
  test::LogCapture log;
  h.engine->StartEngine();
  h.Add("192.0.2.94");
  h.engine->StartNetworkCheck();
  // Gives the check time to get into Echo; a stop before that could end at once and log no
  // timeout.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  h.engine->StopEngine();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  // A stop that waited for the sleeping probe to return would take about 3500 ms and miss this
  // bound.
  EXPECT_LT(took, std::chrono::milliseconds(3500));
  EXPECT_EQ(log.Count("Wait ThreadPingNetwork Timeout"), 1);
  EXPECT_EQ(log.Count("Wait ThreadSendIcmp Timeout"), 0);
}

}  // namespace
}  // namespace corvane
