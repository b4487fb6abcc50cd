#include "TestSupport.h"
#include "app/TerminationSignals.h"

#include <QSignalSpy>
#include <csignal>

using namespace mivora;

// The handler only writes a byte; the shutdown runs from the event loop, where it is safe.
TEST(TerminationSignals, EachSignalArrivesThroughTheEventLoop) {
    test::TempProfile profile;
    TerminationSignals termination;
    ASSERT_TRUE(termination.installed());
    QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        spy.clear();
        ASSERT_EQ(std::raise(signalNumber), 0);
        EXPECT_TRUE(spy.isEmpty()) << "delivered inside the handler";
        ASSERT_TRUE(spy.wait(5000));
        EXPECT_EQ(spy.takeFirst().at(0).toInt(), signalNumber);
    }
    EXPECT_TRUE(profile.logText().isEmpty());
}
