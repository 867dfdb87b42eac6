// The link timing model on a clock the test moves by hand: no waiting.
#include "padsim_core/LinkTiming.h"

#include <QtTest>

using namespace padsim;

using Times = std::vector<std::uint64_t>;
Q_DECLARE_METATYPE(Times)

namespace {

constexpr std::uint64_t kStart = 1000000;

// One request: when it arrives (offset from the start) and how many answers it gets.
struct Request
{
    std::uint64_t at;
    std::size_t answers;
};

} // namespace
Q_DECLARE_METATYPE(std::vector<Request>)

class TestLinkTiming : public QObject
{
    Q_OBJECT

private slots:
    void schedule_data();
    void schedule();
    void resetForgetsTheBacklog();
    void latencyChangeAppliesToLaterReports();
};

void TestLinkTiming::schedule_data()
{
    QTest::addColumn<std::uint32_t>("latency");
    QTest::addColumn<std::vector<Request>>("requests");
    QTest::addColumn<Times>("answers"); // due times of every answer, in order, from the start
    QTest::addColumn<Times>("done");    // end of each exchange, from the start

    QTest::newRow("no latency: due at once") << 0u << std::vector<Request>{{0, 3}} << Times{0, 0, 0} << Times{0};
    QTest::newRow("one slot in, one slot per answer out")
        << 1000u << std::vector<Request>{{0, 3}} << Times{2000, 3000, 4000} << Times{4000};
    QTest::newRow("request without answer: through after one slot")
        << 1000u << std::vector<Request>{{0, 0}} << Times{} << Times{1000};
    // The second request crosses the OUT pipe while the first one's answers
    // still use the IN pipe, and its answers queue behind them.
    QTest::newRow("back to back: the pipes overlap")
        << 1000u << std::vector<Request>{{0, 2}, {0, 1}} << Times{2000, 3000, 4000} << Times{3000, 4000};
    QTest::newRow("requests queue on the OUT pipe")
        << 500u << std::vector<Request>{{0, 0}, {0, 0}, {0, 0}} << Times{} << Times{500, 1000, 1500};
    QTest::newRow("an idle link starts afresh")
        << 1000u << std::vector<Request>{{0, 1}, {50000, 1}} << Times{2000, 52000} << Times{2000, 52000};
    QTest::newRow("a request mid-answer waits for the IN pipe")
        << 1000u << std::vector<Request>{{0, 10}, {5000, 1}} << Times{2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000}
        << Times{11000, 12000};
}

void TestLinkTiming::schedule()
{
    QFETCH(std::uint32_t, latency);
    QFETCH(std::vector<Request>, requests);
    QFETCH(Times, answers);
    QFETCH(Times, done);

    std::uint64_t clock = kStart;
    LinkTiming link(latency, [&clock] { return clock; });
    link.reset();
    Times gotAnswers, gotDone;
    for (const Request &r : requests) {
        clock = kStart + r.at;
        const LinkTiming::Slots got = link.schedule(r.answers);
        QCOMPARE(got.answers.size(), r.answers);
        for (std::uint64_t t : got.answers)
            gotAnswers.push_back(t - kStart);
        gotDone.push_back(got.done - kStart);
    }
    QCOMPARE(gotAnswers, answers);
    QCOMPARE(gotDone, done);
}

void TestLinkTiming::resetForgetsTheBacklog()
{
    std::uint64_t clock = kStart;
    LinkTiming link(1000, [&clock] { return clock; });
    link.reset();
    QCOMPARE(link.schedule(100).done, kStart + 101000);
    clock += 10;
    // Re-enumerated: the answers still on the wire went with the old link.
    link.reset();
    const LinkTiming::Slots s = link.schedule(1);
    QCOMPARE(s.answers, Times{kStart + 10 + 2000});
}

void TestLinkTiming::latencyChangeAppliesToLaterReports()
{
    std::uint64_t clock = kStart;
    LinkTiming link(0, [&clock] { return clock; });
    link.reset();
    QCOMPARE(link.schedule(2).done, kStart);
    link.setLatencyUs(250);
    QCOMPARE(link.latencyUs(), 250u);
    QCOMPARE(link.schedule(2).answers, (Times{kStart + 500, kStart + 750}));
}

QTEST_GUILESS_MAIN(TestLinkTiming)
#include "tst_linktiming.moc"
