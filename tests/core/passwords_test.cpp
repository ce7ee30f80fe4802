/*
 * Checks password hashing and verification: exact matching, salting, rejecting malformed stored
 * text, and asking for a rehash when the cost is weaker. FastHash switches hashing to a cheap cost
 * for the life of one object so tests run quickly. Its destructor switches back to whatever the
 * test run's environment asked for. The cost settings show in the stored text, which is how the
 * tests tell weak and strong hashes apart.
 */
#include "core/passwords.h"

#include <QtGlobal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Weak hashing for one test, then back to how the test run was started.
class FastHash
{
public:
    explicit FastHash(bool on) { useWeakPasswordHashingForTests(on); }
    // Restores the setting from the environment, not a fixed value, so a run started with fast
    // hashing stays fast after each test.
    ~FastHash() { useWeakPasswordHashingForTests(qEnvironmentVariableIntValue("QUIMBREL_FAST_HASH") == 1); }
};

TEST(Passwords, VerifiesOnlyTheRightPassword)
{
    const FastHash fast(true);
    struct Case {
        QString typed;
        bool matches;
    };
    const QString stored = hashPassword(u"售后Pass 1"_s);
    ASSERT_FALSE(stored.isEmpty());
    // Letter case, inner and trailing blanks, an empty password and a missing prefix each fail to
    // verify.
    const Case cases[] = {
        {u"售后Pass 1"_s, true},
        {u"售后pass 1"_s, false},
        {u"售后Pass1"_s, false},
        {u"售后Pass 1 "_s, false},
        {QString(), false},
        {u"Pass 1"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(verifyPassword(c.typed, stored), c.matches);
    }
}

TEST(Passwords, EmptyPasswordHasARealHash)
{
    const FastHash fast(true);
    const QString stored = hashPassword(QString());
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(verifyPassword(QString(), stored));
    EXPECT_FALSE(verifyPassword(u"admin"_s, stored));
    // An empty stored text is refused even for the empty password; only a real hash of the empty
    // password matches.
    EXPECT_FALSE(verifyPassword(QString(), QString())) << "an empty stored text never verifies";
}

TEST(Passwords, HashIsSaltedAndNeverTheClearText)
{
    const FastHash fast(true);
    const QString a = hashPassword(u"secret"_s);
    const QString b = hashPassword(u"secret"_s);
    EXPECT_TRUE(a.startsWith(u"$argon2id$"_s)) << a.toStdString();
    EXPECT_FALSE(a.contains(u"secret"_s));
    // Two hashes of the same password differ because each has its own salt, yet both verify.
    EXPECT_NE(a, b);
    EXPECT_TRUE(verifyPassword(u"secret"_s, a));
    EXPECT_TRUE(verifyPassword(u"secret"_s, b));
}

TEST(Passwords, MalformedStoredTextNeverVerifies)
{
    const FastHash fast(true);
    const QString good = hashPassword(u"secret"_s);
    QString flipped = good;
    // Changes the second-to-last character to A, or to B when it already is A, so the copy always
    // differs from the good hash.
    flipped[flipped.size() - 2] = flipped.at(flipped.size() - 2) == u'A' ? u'B' : u'A';
    const QString stored[] = {
        u"secret"_s, // a password kept as clear text
        u"   "_s,
        u"$argon2id$"_s,
        good.left(good.size() - 10),
        flipped,
        good + u"x"_s,
        good + u"中"_s,
        u"$argon2id$v=19$m=8,t=1,p=1$"_s + QString(200, u'A'),
    };
    for (const QString& s : stored) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_FALSE(verifyPassword(u"secret"_s, s));
        // Each malformed text is also tried as its own password, so no stored text verifies
        // against itself.
        EXPECT_FALSE(verifyPassword(s, s));
    }
    // Blanks around a valid hash, as a fixed-width text column may add, are ignored.
    EXPECT_TRUE(verifyPassword(u"secret"_s, u"  "_s + good + u" "_s)) << "blank padding of a text field";
}

TEST(Passwords, FastSwitchOnlyLowersTheCostOfNewHashes)
{
    QString slow;
    {
        const FastHash fast(false);
        slow = hashPassword(u"secret"_s);
    }
    const FastHash fast(true);
    const QString quick = hashPassword(u"secret"_s);
    EXPECT_TRUE(slow.contains(u"$m=65536,t=2,"_s)) << slow.toStdString();
    EXPECT_TRUE(quick.contains(u"$m=8,t=1,"_s)) << quick.toStdString();
    // Verification reads the cost from the stored text, so hashes made under either setting still
    // verify.
    EXPECT_TRUE(verifyPassword(u"secret"_s, slow));
    EXPECT_TRUE(verifyPassword(u"secret"_s, quick));
}

TEST(Passwords, TheShippedProgramsIgnoreTheTestSwitch)
{
    // The environment variable only tells the test programs to weaken hashing; the library itself
    // never reads it.
    const FastHash strong(false);
    qputenv("QUIMBREL_FAST_HASH", "1");
    const QString stored = hashPassword(u"secret"_s);
    // Unsetting the variable before the check keeps the rest of the run unaffected.
    qunsetenv("QUIMBREL_FAST_HASH");
    EXPECT_TRUE(stored.contains(u"$m=65536,t=2,"_s)) << stored.toStdString();
}

TEST(Passwords, AWeakerHashAsksForARehash)
{
    QString weak;
    {
        const FastHash fast(true);
        weak = hashPassword(u"secret"_s);
    }
    const FastHash strong(false);
    // A hash made at the cheap cost is weaker than the current setting, so it needs a rehash. Text
    // that is no hash, or is empty, never asks for one.
    EXPECT_TRUE(passwordNeedsRehash(weak));
    const QString today = hashPassword(u"secret"_s);
    EXPECT_FALSE(passwordNeedsRehash(today));
    EXPECT_FALSE(passwordNeedsRehash(u"not a hash"_s));
    EXPECT_FALSE(passwordNeedsRehash(QString()));
}

} // namespace
