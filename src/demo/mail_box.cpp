/*
 * Keeps a bounded list of mails under one mutex; a full box drops its oldest mail first.
 */
#include "demo/mail_box.hpp"

namespace demo {

void MailBox::add(CaughtMail mail) {
  std::lock_guard lock(mutex_);
  if (mails_.size() == kMaxKeptMails) mails_.erase(mails_.begin());
  mails_.push_back(std::move(mail));
}

std::vector<CaughtMail> MailBox::all() const {
  std::lock_guard lock(mutex_);
  return mails_;
}

}  // namespace demo
