// Tests of what a user may not do with a file: the superuser, who may do
// anything, takes an ordinary user's identity for a while.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

// While it lives, file permissions bind this process as they bind an
// ordinary user: the superuser takes the identity of "nobody" (and gets its
// own back afterwards); anyone else is bound anyway.
class TOrdinaryUser {
 public:
  TOrdinaryUser() {
    if (geteuid() != 0) return;
    switched_ = setegid(65534) == 0 && seteuid(65534) == 0;
    if (!switched_ && setegid(0) != 0) ADD_FAILURE() << "cannot return to the superuser's group";
    EXPECT_TRUE(switched_) << "cannot act as an ordinary user";
  }
  ~TOrdinaryUser() {
    if (!switched_) return;
    if (seteuid(0) != 0 || setegid(0) != 0) ADD_FAILURE() << "cannot return to the superuser";
  }
  TOrdinaryUser(const TOrdinaryUser&) = delete;
  TOrdinaryUser& operator=(const TOrdinaryUser&) = delete;

 private:
  bool switched_ = false;
};
