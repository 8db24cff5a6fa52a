// The lists of live engine objects: what is added is alive until removed, whatever was asked
// before, on whichever thread and of whichever list; and the kept spare object.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <thread>

#include "platform/engine/live_objects.h"

namespace pallux::engine {
namespace {

struct Object {
  int value = 0;
};
using List = LiveObjects<Object>;

TEST(LiveObjectsTest, AnObjectIsAliveFromItsAddingToItsRemoval) {
  List list;
  Object a, b, c;
  EXPECT_FALSE(list.has(&a));
  EXPECT_FALSE(list.has(nullptr));
  list.add(&a);
  list.add(&b);
  EXPECT_TRUE(list.has(&a));
  EXPECT_TRUE(list.has(&b));
  EXPECT_FALSE(list.has(&c));
  EXPECT_TRUE(list.remove(&a));
  EXPECT_FALSE(list.has(&a));  // asked just before: the answer kept went with it
  EXPECT_TRUE(list.has(&b));
  EXPECT_FALSE(list.remove(&a));  // twice
  EXPECT_FALSE(list.remove(&c));  // never added
  // Added after it was found missing.
  list.add(&c);
  EXPECT_TRUE(list.has(&c));
  EXPECT_TRUE(list.remove(&b));
  EXPECT_TRUE(list.remove(&c));
  EXPECT_FALSE(list.has(&b));
  EXPECT_FALSE(list.has(&c));
}

// An object freed and its memory taken by an object of another kind: the first list no longer
// has the address, the second has it, whatever each was asked before.
TEST(LiveObjectsTest, AnAddressReusedByAnotherListBelongsToThatListOnly) {
  List fonts, strings;
  Object memory;
  fonts.add(&memory);
  EXPECT_TRUE(fonts.has(&memory));
  EXPECT_FALSE(strings.has(&memory));
  EXPECT_TRUE(fonts.remove(&memory));
  strings.add(&memory);
  EXPECT_FALSE(fonts.has(&memory));
  EXPECT_TRUE(strings.has(&memory));
  // And back again.
  EXPECT_TRUE(strings.remove(&memory));
  fonts.add(&memory);
  EXPECT_TRUE(fonts.has(&memory));
  EXPECT_FALSE(strings.has(&memory));
  fonts.remove(&memory);
}

// Lists asked in turn on one thread, more of them than any small set of kept answers: each
// answers for its own objects only.
TEST(LiveObjectsTest, ManyListsOnOneThreadAnswerEachForItsOwn) {
  constexpr std::size_t kLists = 9;
  std::array<List, kLists> lists;
  std::array<Object, kLists> objects;
  for (std::size_t i = 0; i < kLists; ++i) lists[i].add(&objects[i]);
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < kLists; ++i)
      for (std::size_t j = 0; j < kLists; ++j)
        EXPECT_EQ(lists[i].has(&objects[j]), i == j && (round == 0 || i % 2 == 1))
            << round << " " << i << " " << j;
    // Then every other list without its object.
    for (std::size_t i = 0; i < kLists; i += 2)
      if (round == 0) lists[i].remove(&objects[i]);
  }
}

// An answer one thread had is not taken for true once another thread removed the object, nor
// a missing one once another thread added it.
TEST(LiveObjectsTest, ChangesOnAnotherThreadAreSeen) {
  List list;
  Object a, b;
  list.add(&a);
  EXPECT_TRUE(list.has(&a));
  EXPECT_FALSE(list.has(&b));
  std::thread([&] {
    EXPECT_TRUE(list.remove(&a));
    list.add(&b);
  }).join();
  EXPECT_FALSE(list.has(&a));
  EXPECT_TRUE(list.has(&b));
}

// Several threads adding, asking about and removing their own objects of one list at once.
TEST(LiveObjectsTest, ThreadsSharingAListSeeTheirOwnObjects) {
  List list;
  constexpr int kThreads = 4;
  std::array<std::array<Object, 8>, kThreads> objects;
  std::array<std::thread, kThreads> threads;
  std::array<int, kThreads> wrong{};
  for (int t = 0; t < kThreads; ++t) {
    threads[t] = std::thread([&, t] {
      for (int round = 0; round < 500; ++round) {
        for (Object& o : objects[t]) list.add(&o);
        for (Object& o : objects[t]) wrong[t] += list.has(&o) ? 0 : 1;
        for (Object& o : objects[t]) wrong[t] += list.remove(&o) ? 0 : 1;
        for (Object& o : objects[t]) wrong[t] += list.has(&o) ? 1 : 0;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

TEST(SpareTest, TheObjectGivenBackIsTakenNextAndOneIsKept) {
  Spare<Object> spare;
  Object* first = spare.take();
  Object* second = spare.take();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  spare.give(first);
  spare.give(second);  // one is kept already: freed
  EXPECT_EQ(spare.take(), first);
  spare.give(first);  // freed with the spare
}

}  // namespace
}  // namespace pallux::engine
