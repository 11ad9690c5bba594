/*
 * Plays the device's side of the exchange. Receive cuts the incoming bytes into words and frames
 * and hands them to HandleWord and HandleFrame, which answer through send_ and log each step. A
 * write or read request opens an exchange, state_ tells which direction it runs, and Finish closes
 * it; exchangeEnded_ then makes further bytes a violation until the next request. Tick must be
 * called regularly, since it sends the delayed NEXT. The fault in the options breaks this course
 * at a chosen point.
 */
#include "sim_device.h"

#include <algorithm>
#include <cstdio>

#include "device/checksums.h"
#include "device/protocol.h"

namespace {

const char* const kProgramWords[] = {kWordWrite, kWordRead, kWordNext, kWordOk, kWordError};

std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Accepts the two lengths 358 and 353 only. The CRC runs over the image with its own stored CRC at
// the end, which comes to 0 when nothing changed.
bool ValidImage(const std::vector<std::uint8_t>& image) {
    return (image.size() == 358 || image.size() == 353) && Crc16(image.data(), static_cast<int>(image.size())) == 0;
}

// The low byte comes first: 0x34, 0x12 gives 0x1234. The image must have two bytes or more;
// callers check ValidImage before.
std::uint16_t StoredCrc(const std::vector<std::uint8_t>& image) {
    return static_cast<std::uint16_t>(image[image.size() - 2] | (image[image.size() - 1] << 8));
}

}  // namespace

SimDevice::SimDevice(const SimOptions& options, std::vector<std::uint8_t> image, Send send, std::ostream& log,
                     Clock::time_point started)
    : options_(options), image_(std::move(image)), send_(std::move(send)), log_(log), started_(started) {}

// Counts from the first write or read request, so a device nobody has asked stays for good.
bool SimDevice::Stayed(Clock::time_point now, std::chrono::milliseconds stay) const {
    return firstContact_ && now - *firstContact_ >= stay;
}

void SimDevice::Receive(const std::uint8_t* bytes, std::size_t count) {
    // Words and frames may arrive in pieces; what is incomplete stays in input_ for the next call.
    input_.insert(input_.end(), bytes, bytes + count);
    bool unitDone = false;
    while (!input_.empty() && !hungUp_) {
        // The program waits for an answer after every word and frame; two in
        // one arrival went out without that wait.
        if (unitDone) Violation("glued to the word or frame before");
        if (input_[0] == kFrameStart) {
            if (input_.size() < 2) return;
            // Start byte, length byte and checksum come on top of the data: a length of 32 makes a
            // frame of 35 bytes.
            const std::size_t length = input_[1] + 3u;
            if (input_.size() < length) return;
            std::vector<std::uint8_t> frame(input_.begin(), input_.begin() + length);
            input_.erase(input_.begin(), input_.begin() + length);
            HandleFrame(frame);
            unitDone = true;
            continue;
        }
        bool partial = false;
        const char* matched = nullptr;
        for (const char* word : kProgramWords) {
            const std::string w = word;
            // Only the part both have is compared, so a word that has not fully arrived counts as
            // partial and is waited for.
            const std::size_t n = std::min(w.size(), input_.size());
            if (!std::equal(w.begin(), w.begin() + n, input_.begin())) continue;
            if (n == w.size())
                matched = word;
            else
                partial = true;
        }
        if (matched != nullptr) {
            input_.erase(input_.begin(), input_.begin() + std::string(matched).size());
            HandleWord(matched);
            unitDone = true;
        } else if (partial) {
            return;
        } else {
            char text[8];
            std::snprintf(text, sizeof text, "%02X", input_[0]);
            Log(std::string("rx garbage ") + text);
            if (exchangeEnded_) Violation("bytes after the end of the exchange");
            // Drops one byte only, so a word or frame right behind the garbage is still found.
            input_.erase(input_.begin());
        }
    }
}

void SimDevice::Tick(Clock::time_point now) {
    if (!nextScheduled_ || now < nextAt_) return;
    nextScheduled_ = false;
    SendWord(kWordNext);
    // Set only now: a frame that arrives during the pause before NEXT is reported as not asked
    // for.
    frameAsked_ = true;
}

void SimDevice::Log(const std::string& text) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "%.3f ", seconds);
    // endl flushes, so a test reading through a pipe sees the event at once.
    log_ << stamp << text << std::endl;
}

void SimDevice::Violation(const std::string& text) { Log("violation: " + text); }

// Only sets the mark; the main loop sees it through HungUp and closes the terminal.
void SimDevice::HangUp() {
    Log("hang-up");
    hungUp_ = true;
}

void SimDevice::HandleWord(const std::string& word) {
    Log("rx " + word);
    // Only a request opens an exchange: another word to a device never asked
    // was meant for the one on the cable before it.
    if (!firstContact_ && word != kWordWrite && word != kWordRead) return Violation(word + " before any request");
    // Stands before the requests, so a device gone silent answers no new request either.
    if (state_ == State::Silent) return;
    // Requests are tested before exchangeEnded_, since they may follow a finished exchange, and
    // they also restart one still running.
    if (word == kWordWrite) {
        StartProgramming();
    } else if (word == kWordRead) {
        StartReading();
    } else if (exchangeEnded_) {
        Violation("bytes after the end of the exchange");
    } else if (word == kWordNext && state_ == State::Sending) {
        SendNextFrame();
    } else if (word == kWordOk && state_ == State::Sending) {
        // The early OK is reported but ends the exchange all the same.
        if (!endSent_) Violation("OK before the end frame");
        Finish();
    } else if (word == kWordError && state_ == State::Sending) {
        Finish();
    } else {
        Log("unexpected " + word);
    }
}

void SimDevice::StartProgramming() {
    if (!firstContact_) firstContact_ = Clock::now();
    Finish();
    // Finish has just marked a broken-off exchange as ended; without this the bytes of the new one
    // would count as stray.
    exchangeEnded_ = false;
    // Frame 0 means hanging up at the request itself, before any frame.
    if (options_.fault == SimFault::HangUp && options_.faultFrame == 0) return HangUp();
    if (options_.fault == SimFault::NeverReady) return;
    if (options_.fault == SimFault::AnnounceError) {
        SendWord(kWordError);
        return;
    }
    state_ = State::Receiving;
    received_.clear();
    frames_ = 0;
    endAnswered_ = false;
    if (options_.readyNext) {
        SendWord(kWordReadyNext);
        frameAsked_ = true;
    } else {
        // The pause keeps "READY" and "NEXT" apart on the program's side.
        SendWord(kWordReady);
        // Tick sends the word once the time has come.
        nextScheduled_ = true;
        nextAt_ = Clock::now() + std::chrono::milliseconds(options_.readyGapMs);
    }
}

void SimDevice::StartReading() {
    if (!firstContact_) firstContact_ = Clock::now();
    Finish();
    exchangeEnded_ = false;
    if (options_.fault == SimFault::HangUp && options_.faultFrame == 0) return HangUp();
    if (options_.fault == SimFault::NeverReady) return;
    if (options_.fault == SimFault::AnnounceError) {
        SendWord(kWordError);
        return;
    }
    state_ = State::Sending;
    // A copy with the fault worked in, so image_ itself stays whole for later reads.
    outgoing_ = ImageToSend();
    sentOffset_ = 0;
    frames_ = 0;
    endGlued_ = false;
    endSent_ = false;
    // No frame follows by itself: the program fetches each one with NEXT.
    SendWord(kWordReady);
}

std::vector<std::uint8_t> SimDevice::ImageToSend() const {
    std::vector<std::uint8_t> image = image_;
    // The CRC at the end is left as it was, while the frame checksums are made later over the
    // changed byte. So the frames pass and only the check of the whole image fails.
    if (options_.fault == SimFault::DamagedByte) image[100] ^= 0x55;
    if (options_.fault == SimFault::ShortImage) {
        // 298 bytes and a fresh CRC make 300: the CRC is right and only the length is wrong.
        image.resize(298);
        const std::uint16_t crc = Crc16(image.data(), static_cast<int>(image.size()));
        image.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        image.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return image;
}

// Answers one NEXT. The faults are tested first; otherwise the next piece of outgoing_ goes out,
// and the end frame once none is left.
void SimDevice::SendNextFrame() {
    // frames_ counts those already sent: with faultFrame 2 two frames go out and the third NEXT
    // gets no answer.
    if (options_.fault == SimFault::Silent && frames_ >= options_.faultFrame) {
        Log("silent");
        state_ = State::Silent;
        return;
    }
    // Here the fault takes the place of the frame: with faultFrame 2 the second NEXT is answered
    // by the error word.
    if (frames_ + 1 == options_.faultFrame && options_.fault == SimFault::ReadError) {
        ++frames_;
        SendWord(kWordError);
        return;
    }
    if (options_.fault == SimFault::Oversize) {
        ++frames_;
        // sentOffset_ does not move, so each NEXT brings the same 32 bytes and the end frame never
        // comes.
        SendFrame(image_.data(), 32, false);
        return;
    }
    if (options_.fault == SimFault::Flood && frames_ + 1 == options_.faultFrame) {
        std::vector<std::uint8_t> piece;
        // Up to three frames go out in one send for a single NEXT; three full ones make 105 bytes.
        for (int i = 0; i < 3 && sentOffset_ < outgoing_.size(); ++i) {
            const int n = static_cast<int>(std::min<std::size_t>(32, outgoing_.size() - sentOffset_));
            piece.push_back(kFrameStart);
            piece.push_back(static_cast<std::uint8_t>(n));
            piece.insert(piece.end(), outgoing_.begin() + sentOffset_, outgoing_.begin() + sentOffset_ + n);
            // Taken over the start byte, length and data of this frame alone, which are the last n
            // + 2 bytes of piece.
            piece.push_back(FrameChecksum(piece.data() + piece.size() - n - 2, n + 2));
            sentOffset_ += static_cast<std::size_t>(n);
            ++frames_;
        }
        send_(piece.data(), piece.size());
        Log("tx flood " + std::to_string(piece.size()));
        return;
    }
    if (sentOffset_ < outgoing_.size()) {
        const std::size_t size = static_cast<std::size_t>(options_.frameSize);
        // The last frame takes the rest: 358 bytes in frames of 32 make eleven full ones and one
        // of 6.
        const int n = static_cast<int>(std::min<std::size_t>(size, outgoing_.size() - sentOffset_));
        ++frames_;
        const bool spoil = options_.fault == SimFault::BadChecksum && frames_ == options_.faultFrame;
        SendFrame(outgoing_.data() + sentOffset_, n, spoil);
        // Moves on after a spoiled frame too; no frame is sent twice.
        sentOffset_ += static_cast<std::size_t>(n);
        return;
    }
    if (options_.fault == SimFault::GluedEnd && !endGlued_) {
        endGlued_ = true;
        // The end frame with one byte too many. endSent_ stays false, so an OK to it is a
        // violation; the next NEXT gets the proper end frame.
        const std::uint8_t glued[] = {kEndFrame[0], kEndFrame[1], kEndFrame[2], 0x00};
        send_(glued, sizeof glued);
        Log("tx end glued");
        return;
    }
    send_(kEndFrame, sizeof kEndFrame);
    endSent_ = true;
    Log("tx end");
}

void SimDevice::SendFrame(const std::uint8_t* data, int n, bool spoilChecksum) {
    // Room for 255 data bytes, the most a length byte can tell, and the three around them.
    std::uint8_t frame[258];
    frame[0] = kFrameStart;
    frame[1] = static_cast<std::uint8_t>(n);
    std::copy(data, data + n, frame + 2);
    frame[n + 2] = FrameChecksum(frame, n + 2);
    if (spoilChecksum) frame[n + 2] ^= 0x01;
    send_(frame, static_cast<std::size_t>(n) + 3);
    Log("tx frame " + std::to_string(frames_) + ' ' + std::to_string(n) + (spoilChecksum ? " bad-checksum" : ""));
    // The frame itself still goes out before the hang-up.
    if (options_.fault == SimFault::HangUp && frames_ == options_.faultFrame) HangUp();
}

void SimDevice::HandleFrame(const std::vector<std::uint8_t>& frame) {
    const int n = frame[1];
    if (state_ == State::Silent) {
        Log("rx frame " + std::to_string(n) + " while silent");
        return;
    }
    if (exchangeEnded_) {
        Violation("bytes after the end of the exchange");
        return;
    }
    // Data is taken only while programming and after a NEXT; otherwise the device answers with an
    // error and drops the exchange.
    if (state_ != State::Receiving || !frameAsked_) {
        Violation("frame " + std::to_string(n) + " before it was asked for");
        SendWord(kWordError);
        Finish();
        return;
    }
    // One NEXT allows one frame.
    frameAsked_ = false;
    const bool checksumOk = FrameChecksum(frame.data(), n + 2) == frame[static_cast<std::size_t>(n) + 2];
    if (!checksumOk) {
        Log("rx frame " + std::to_string(n) + " bad-checksum");
        SendWord(kWordError);
        Finish();
        return;
    }
    // An empty frame ends the transfer, and the image gathered so far is judged.
    if (n == 0) {
        // Only the first end frame is answered with NEXT; the program must send it again to get
        // the verdict.
        if (options_.fault == SimFault::NextAfterEnd && !endAnswered_) {
            endAnswered_ = true;
            SendWord(kWordNext);
            frameAsked_ = true;
            return;
        }
        // Reports success but leaves image_ alone, so a later read returns the old content.
        if (ValidImage(received_) && options_.fault == SimFault::NotKept) {
            Log("image " + std::to_string(received_.size()) + " not kept " + Hex16(StoredCrc(received_)));
            SendWord(kWordOk);
        } else if (ValidImage(received_)) {
            // The next read request sends this image.
            image_ = received_;
            Log("image " + std::to_string(image_.size()) + " ok " + Hex16(StoredCrc(image_)));
            SendWord(kWordOk);
        } else {
            Log("image " + std::to_string(received_.size()) + " bad");
            SendWord(kWordError);
        }
        Finish();
        return;
    }
    ++frames_;
    received_.insert(received_.end(), frame.begin() + 2, frame.begin() + 2 + n);
    Log("rx frame " + std::to_string(frames_) + ' ' + std::to_string(n) + " ok");
    // Checked after the frame was added and logged as ok, so an oversized one shows both lines.
    if (n > 32 || received_.size() > 4096) {
        Log("image too long");
        SendWord(kWordError);
        Finish();
        return;
    }
    if (frames_ == options_.faultFrame && options_.fault == SimFault::TransferError) {
        SendWord(kWordError);
        Finish();
        return;
    }
    if (frames_ == options_.faultFrame && options_.fault == SimFault::HangUp) return HangUp();
    // The frame is already stored and logged, but its NEXT never comes. WriteSilent acts only
    // here, while Silent also stops a read.
    if (frames_ == options_.faultFrame &&
        (options_.fault == SimFault::Silent || options_.fault == SimFault::WriteSilent)) {
        Log("silent");
        state_ = State::Silent;
        return;
    }
    SendWord(kWordNext);
    frameAsked_ = true;
}

void SimDevice::SendWord(const char* word) {
    const std::string w = word;
    send_(reinterpret_cast<const std::uint8_t*>(w.data()), w.size());
    Log("tx " + w);
}

void SimDevice::Finish() {
    // Must read state_ before the next line resets it. Called when already idle, it clears the
    // mark.
    exchangeEnded_ = state_ != State::Idle;
    state_ = State::Idle;
    frameAsked_ = false;
    nextScheduled_ = false;
}
