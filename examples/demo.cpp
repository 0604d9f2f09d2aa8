// Two people plan a trip, each on a client with its own encrypted file. scripts/demo runs this
// against the stand-in service.

#include <chrono>
#include <future>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <mirelto/mirelto.h>

using namespace mirelto;
using namespace std::chrono_literals;

namespace {

// A failure leaves through the catch of main(), which prints the message and exits with 1.
void check(bool fine, const std::string& what) {
    if (!fine) throw std::runtime_error("Failed: " + what);
}

/// One person's client, and one datatype of every kind.
struct Traveller {
    // Only obtains the datatypes. Whoever builds a Traveller then creates them, as Ann does, or
    // attaches to them, as Bob does; a Bob reopened from his file does neither.
    explicit Traveller(const std::string& name) {
        const auto credentials = Authentication::createOmrelOAuth(
            "token of " + name,
            [](AuthenticationResult why) { std::cerr << toString(why) << "\n"; });
        auto obtained = MireltoManager::OK;
        client =
            MireltoManager::getClient(credentials, "trip", name, "password of " + name, obtained);
        check(client != nullptr, toString(obtained));

        travellers = IntCounter::getInstance(client, "travellers", code);
        spent = RealCounter::getInstance(client, "spent", code);
        destination = Variable<std::string>::getInstance(client, "destination", code);
        drivers = Array<std::string>::getInstance(client, "drivers", 2, code);
        brings = Map<std::string, std::string>::getInstance(client, "brings", code);
        stops = List<std::string>::getInstance(client, "stops", code);
        for (const auto& datatype : all()) check(datatype != nullptr, "obtaining a datatype");
    }

    // As base pointers, so that one loop can create or attach the six kinds alike.
    std::vector<std::shared_ptr<Datatype>> all() const {
        return {travellers, spent, destination, drivers, brings, stops};
    }

    /// From here on, changes are sent and fetched without being asked for.
    void goOnline() const {
        client->setAutoSync(AutoSyncOption(true));
        client->setWebSocketPushService(WebSocketPushOption(true));
        check(client->openAndWait() == ClientResult::OK, "opening " + client->getName());
    }

    // tellTheStory() compares this text with a literal to tell whether the two sides agree, so a
    // change of wording or spacing here has to be made there too.
    std::string plan() const {
        std::ostringstream text;
        text << travellers->getValue() << " to " << destination->get() << " via";
        stops->forEach([&](const Value& stop) { text << " " << stop; });
        text << "; drivers " << drivers->get(0) << ", " << drivers->get(1) << ";";
        brings->forEach(
            [&](const Value& what, const Value& who) { text << " " << what << ": " << who; });
        text << "; spent " << spent->getValue();
        return text.str();
    }

    void show() const { std::cout << "    " << client->getName() << " sees: " << plan() << "\n"; }

    Datatype::ErrorCode code = Datatype::OK;
    std::shared_ptr<MireltoClient> client;
    std::shared_ptr<IntCounter> travellers;
    std::shared_ptr<RealCounter> spent;
    std::shared_ptr<Variable<std::string>> destination;
    std::shared_ptr<Array<std::string>> drivers;
    std::shared_ptr<Map<std::string, std::string>> brings;
    std::shared_ptr<List<std::string>> stops;
};

void tellTheStory() {
    std::cout << "Ann starts a plan before she has ever been online, then connects.\n";
    Traveller ann("Ann");
    for (const auto& datatype : ann.all())
        check(datatype->create(Permission::READ_WRITE), "creating");
    ann.travellers->increase(1, ann.code);
    ann.destination->set("Lisbon", ann.code);
    ann.drivers->set(0, "Ann", ann.code);
    ann.brings->put("tent", "Ann", ann.code);
    ann.stops->pushBack("Bilbao", ann.code);
    ann.goOnline();
    // Waits until the plan is sent, since Bob fetches it next.
    check(ann.client->syncAndWait() == SyncResult::OK, "sending the plan");
    ann.show();

    std::cout << "Bob attaches to it.\n";
    Traveller bob("Bob");
    for (const auto& datatype : bob.all()) check(datatype->attach(), "attaching");
    bob.goOnline();
    check(bob.client->syncAndWait() == SyncResult::OK, "fetching the plan");
    bob.show();

    std::cout << "Bob joins, and Ann hears of it by push.\n";
    // Shared with the callback, which stays set on Ann's counter and may outlive this variable.
    // The promise takes one value: a second would throw in the callback, and the story changes
    // travellers just once from here on.
    const auto heard = std::make_shared<std::promise<int>>();
    // Set before Bob's change, so that the update cannot arrive unheard.
    ann.travellers->setUpdateCallback(
        [heard](const auto& update) { heard->set_value(update->getDatatype()->getValue()); });
    bob.travellers->increase(1, bob.code);
    auto news = heard->get_future();
    // Without the limit, a push that never came would hang the demo.
    check(news.wait_for(20s) == std::future_status::ready, "hearing by push");
    std::cout << "    Ann's callback: " << news.get() << " travellers\n";

    std::cout << "Bob goes offline, and both edit.\n";
    // Bob's client stays open: with both options off, the edits below stay apart until he is back.
    bob.client->setAutoSync(AutoSyncOption(false));
    bob.client->setWebSocketPushService(WebSocketPushOption(false));
    // The changes meet in different ways: the amounts add up, the stops gain an entry at each end,
    // and Bob overwrites Ann's "tent".
    ann.spent->increase(40.5, ann.code);
    ann.stops->pushBack("Porto", ann.code);
    ann.brings->put("stove", "Ann", ann.code);
    bob.spent->increase(19.25, bob.code);
    bob.stops->pushFront("Nantes", bob.code);
    bob.brings->put("tent", "Bob", bob.code);
    bob.drivers->set(1, "Bob", bob.code);
    bob.destination->set("Faro", bob.code);
    ann.show();
    bob.show();

    std::cout << "Bob's program ends. Reopened from his file, it still has his edits.\n";
    bob.client->close();
    // The new Traveller is built before the old one is assigned over, so it is close() above, not
    // the assignment, that ends the first client in time.
    bob = Traveller("Bob");
    bob.show();

    std::cout << "Bob comes back online, and they converge.\n";
    bob.goOnline();
    // 2 is one increase by each; Nantes was pushed in front of Bilbao and Porto behind it; 40.5 +
    // 19.25 = 59.75. The stove comes before the tent, though the tent was put first.
    const std::string agreed =
        "2 to Faro via Nantes Bilbao Porto; drivers Ann, Bob; stove: Ann tent: Bob; spent 59.75";
    const auto converged = [&] { return ann.plan() == agreed && bob.plan() == agreed; };
    // Polls for about 20 seconds at most, 2000 waits of 10 ms, and stops as soon as both plans
    // match.
    for (int i = 0; i < 2000 && !converged(); ++i) std::this_thread::sleep_for(10ms);
    ann.show();
    bob.show();
    // Checked after both plans are shown, so that a failure leaves them on the screen.
    check(converged(), "converging on: " + agreed);

    ann.client->close();
    bob.client->close();
}

}  // namespace

int main(int argc, char** argv) try {
    check(argc == 4, "usage: mirelto-demo <https address> <wss address> <directory>");
    // Set before tellTheStory() obtains the first client.
    Config::setServerUrl(argv[1], argv[2]);
    check(Config::setWorkingDir(argv[3]), "using the directory");
    tellTheStory();
} catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
}
