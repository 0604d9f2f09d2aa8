// MIRELTO_SCHEDULES sets the number of schedules, and MIRELTO_SEED the seed of the first.

#include <future>
#include <set>

#include <gtest/gtest.h>

#include "support/clients.h"
#include "system/long_form.h"

namespace mirelto {
namespace {

using namespace test;

constexpr int CLIENTS = 3;
constexpr int ROUNDS = 4;
constexpr int BURSTS_PER_ROUND = 35;

/// One random history of three clients. Every request stops at the service's door, and this
/// thread decides what becomes of it and when, so a seed always gives the same history.
class Schedule : Clients {
public:
    explicit Schedule(unsigned seed) : random_(seed) {
        Config::enableFileLog(false);
        // The thread that makes a pushpull request blocks here until `finish` sets its answer;
        // other requests are served at once.
        server.setInterceptor([this](const Request& request) {
            if (request.target.find("pushpull") == std::string::npos) return server.serve(request);
            const auto answer = std::make_shared<std::promise<Response>>();
            arrivals_({request, answer});
            return answer->get_future().get();
        });
        for (int i = 0; i < CLIENTS; ++i) peers_.push_back({obtain(std::to_string(i))});
        // One random client creates each datatype. The others get it through `join`, once the
        // service knows it.
        for (const auto& kind : KINDS) {
            require(datatype(pick(peers_).client, kind)->create(Permission::READ_WRITE), "create");
        }
    }

    ~Schedule() {
        // A blocked request holds its own promise, so dropping the peers would not wake it; it has
        // to be answered.
        for (auto& peer : peers_) loseEverythingOf(peer);
    }

    void run() {
        for (int round = 0; round < ROUNDS; ++round) {
            epochsLeft_ = OLD_EPOCH - 1;
            favourite_ = chance(60) ? &MAP : &pick(KINDS);
            // Snapshots cause some faults and cover up others, so a round has many or none.
            snapshotPercent_ = chance(50) ? 60 : 0;
            for (int burst = 0; burst < BURSTS_PER_ROUND; ++burst) {
                auto& peer = pick(peers_);
                // One to eight steps in a row for the same client let it pile up writes and
                // requests before another has its turn.
                for (auto steps = 1 + random_() % 8; steps > 0; --steps) step(peer);
            }
            // Must come before the comparison: replicas may rightly differ while requests are in
            // flight or writes unsent.
            settle();
            checkReplicas();
        }
        // The last comparison is repeated on clients that were closed and obtained anew.
        for (auto& peer : peers_) reload(peer);
        checkReplicas();
        checkLogs();
    }

private:
    struct Arrival {
        Request request;
        std::shared_ptr<std::promise<Response>> answer;
    };

    struct Exchange : Arrival {
        Inbox<SyncResult> result;
        std::optional<Response> reply = {};  // Set once the service has seen the request.
    };

    struct Peer {
        ClientPtr client;
        std::vector<Exchange> inFlight = {};
        std::vector<Request> oldRequests = {};
        std::vector<Response> oldReplies = {};
        std::map<std::string, std::size_t> accepted = {};  // Writes that answered OK, by key.
    };

    bool chance(unsigned percent) { return random_() % 100 < percent; }

    // The items must not be empty, as the remainder by 0 is undefined. Gives a reference, so a
    // step changes the peer itself and not a copy.
    template <typename Items>
    auto pick(Items& items) -> decltype(items[0]) {
        return items[random_() % std::size(items)];
    }

    void step(Peer& peer) {
        // Of 100 rolls, 0 to 39 write, 40 to 54 send, 55 to 90 advance an exchange, 91 and 92
        // repeat an old request, 93 and 94 advance the epoch, 95 and 96 compact the map, and 97 to
        // 99 reload.
        const auto roll = random_() % 100;
        if (roll >= 97) return reload(peer);
        failWrites(chance(7));
        if (roll < 40) {
            write(peer, chance(85) ? *favourite_ : pick(KINDS));
        } else if (roll < 55) {
            send(peer);
        } else if (roll < 91) {
            if (!peer.inFlight.empty()) advance(peer, random_() % peer.inFlight.size());
        } else if (roll < 93) {
            // The answer is thrown away, as for a duplicate that arrives late. If the service
            // logged its writes again, `checkLogs` would count too many.
            if (!peer.oldRequests.empty()) server.serve(pick(peer.oldRequests));

        } else if (roll < 95) {
            if (epochsLeft_-- > 0) server.getService().advanceEpoch();
        } else if (const auto map = std::static_pointer_cast<BaseMap>(find(peer, MAP))) {
            map->performCompaction(map->getVersion());
        }
        // Faults last for one step. They must be off before the check, which uses the result of
        // `find` without a test for null.
        failWrites(false);
        checkWhatIsUpToDate(peer);
    }

    /// Null when the client has no such datatype yet, and storage refuses to make it.
    static DatatypePtr find(const Peer& peer, const Kind& kind) {
        auto code = Datatype::OK;
        return peer.client->getDatatype(kind.name, kind.typeNum, kind.typeInfo, code);
    }

    void join(Datatype& target) {
        // The creator's request may not have been served yet, and then there is nothing to join.
        if (!server.getService().getReplica("w", target.getKey())) return;
        chance(50) ? target.attach() : target.attachOrCreate(Permission::NONE);
    }

    void write(Peer& peer, const Kind& kind) {
        const auto target = find(peer, kind);
        if (!target) return;
        // The first turn on such a datatype only joins it; writes begin on a later one.
        if (target->getState() == DatatypeState::UNDEFINED) return join(*target);
        // Refused writes are not counted, so one that reaches the log all the same makes
        // `checkLogs` fail.
        if (writeAtRandom(*target, random_) == Datatype::OK) ++peer.accepted[kind.name];
    }

    void send(Peer& peer) {
        // At most three requests of a client wait at once.
        if (peer.client->openAndWait() != ClientResult::OK || peer.inFlight.size() == 3) return;
        for (const auto& kind : KINDS) {
            const auto target = find(peer, kind);
            if (target && chance(80)) announce(*target);
        }
        const Inbox<SyncResult> result;
        require(peer.client->sync(result), "start a synchronization");
        // Waiting for the arrival before anything else is started ties this request to this client
        // and keeps the order of events fixed.
        peer.inFlight.push_back({arrivals_.take(), result});
        peer.oldRequests.push_back(peer.inFlight.back().request);
    }

    /// Takes an exchange one step further, or breaks it off.
    void advance(Peer& peer, std::size_t index) {
        auto& exchange = peer.inFlight[index];
        // Serving and answering are separate steps, so other clients can act in between. A 502
        // before the service has seen the request loses the request; a 502 after it loses only the
        // reply, and the client cannot tell which. An old reply may also come in place of the
        // right one.
        if (chance(10)) {
            finish(peer, index, {502});
        } else if (chance(7) && !peer.oldReplies.empty()) {
            finish(peer, index, pick(peer.oldReplies));
        } else if (exchange.reply) {
            finish(peer, index, *exchange.reply);
        } else {
            if (chance(snapshotPercent_)) server.getService().forceSnapshots();
            exchange.reply = peer.oldReplies.emplace_back(server.serve(exchange.request));
        }
    }

    static SyncResult finish(Peer& peer, std::size_t index, const Response& response) {
        // `response` can lie inside the exchange, so it is handed over before the erase. Taking
        // the result then waits until the client has dealt with it, so the next step does not race
        // with that work.
        peer.inFlight[index].answer->set_value(response);
        const auto result = peer.inFlight[index].result.take();
        peer.inFlight.erase(peer.inFlight.begin() + index);
        return result;
    }

    static void loseEverythingOf(Peer& peer) {
        while (!peer.inFlight.empty()) finish(peer, 0, {502});
    }

    void reload(Peer& peer) {
        loseEverythingOf(peer);
        peer.client->close();
        peer.client = obtain(peer.client->getName());
    }

    /// With no more faults, until nobody has anything to say.
    void settle() {
        for (auto& peer : peers_) {
            loseEverythingOf(peer);
            require(peer.client->openAndWait() == ClientResult::OK, "open");
        }
        // `quiet` counts turns in a row with nothing to send. A synchronization sets it back to 0,
        // so all three clients must be found quiet after the last one.
        for (int pass = 0, quiet = 0; quiet < CLIENTS; ++pass) {
            require(pass < 20 * CLIENTS, "ever finish synchronizing");
            auto& peer = peers_[pass % CLIENTS];
            for (const auto& kind : KINDS) {
                join(*datatype(peer.client, kind));
                announce(*datatype(peer.client, kind));
            }
            quiet = peer.client->hasUpdate() ? 0 : quiet + 1;
            if (quiet > 0) continue;
            send(peer);
            // Index 0 is the request just sent, as everything older was broken off above.
            require(finish(peer, 0, server.serve(peer.inFlight[0].request)) == SyncResult::OK,
                    "synchronize");
        }
    }

    /// At once, since a later write or snapshot would cover a difference up.
    void checkWhatIsUpToDate(const Peer& peer) {
        const auto replica = find(peer, *favourite_);
        // With writes of its own still unsent, a replica may rightly differ from the service.
        if (!replica->isWorking() || replica->getImpl()->hasUpdate()) return;
        const auto seen =
            static_cast<std::size_t>(replica->getImpl()->getCheckPoint().getLamport());
        // The checkpoint counts the log entries seen: at 10 of 12 the replica is merely behind,
        // and is not compared.
        if (seen != server.getService().getLog("w", favourite_->name).size()) return;
        require(contentOf(*replica) == served(favourite_->name),
                std::string("agree on the ") + favourite_->name);
    }

    void checkReplicas() {
        for (const auto& peer : peers_) {
            for (const auto& kind : KINDS) {
                const auto replica = datatype(peer.client, kind);
                EXPECT_TRUE(replica->isWorking())
                    << kind << " of client " << peer.client->getName();
                EXPECT_EQ(contentOf(*replica), served(kind.name))
                    << kind << " of client " << peer.client->getName();
            }
        }
    }

    void checkLogs() {
        for (auto& peer : peers_) {
            for (const auto& kind : KINDS) {
                const auto clientNum = datatype(peer.client, kind)->getImpl()->getClientNum();
                std::set<std::int64_t> distinct;
                std::size_t logged = 0;
                for (const auto& operation : server.getService().getLog("w", kind.name)) {
                    // Only this client's own writes are compared with what it counted as accepted.
                    if (!operation->isNormal() || operation->getClientNum() != clientNum) continue;
                    distinct.insert(operation->getLamport());
                    ++logged;
                }
                // A lost write makes `logged` too small. One lost and another logged twice would
                // balance out here, but the repeated clock then leaves `distinct` smaller than
                // `logged`.
                EXPECT_EQ(logged, peer.accepted[kind.name])
                    << kind << " of client " << peer.client->getName();
                EXPECT_EQ(distinct.size(), logged)
                    << kind << " of client " << peer.client->getName();
            }
        }
    }

    // Every choice draws from this one generator, so an added or dropped draw changes the rest of
    // the history for every seed.
    std::mt19937 random_;
    Inbox<Arrival> arrivals_;
    std::vector<Peer> peers_;
    int epochsLeft_ = 0;
    unsigned snapshotPercent_ = 0;
    const Kind* favourite_ = nullptr;  // Gets most writes of the round, so that they collide.
};

TEST(Convergence, EveryReplicaEndsLikeTheServiceWithEveryAcceptedWriteOnce) {
    const auto first = fromEnvironment("MIRELTO_SEED", 1);
    const auto count = fromEnvironment("MIRELTO_SCHEDULES", 60);
    // Stops after the first seed that fails. Setting MIRELTO_SEED to 7 and MIRELTO_SCHEDULES to 1
    // runs seed 7 alone.
    for (auto seed = first; seed < first + count && !HasFailure(); ++seed) {
        SCOPED_TRACE("MIRELTO_SEED=" + std::to_string(seed));
        EXPECT_NO_THROW(Schedule(seed).run());
    }
}

}  // namespace
}  // namespace mirelto
