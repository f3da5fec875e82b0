// SPDX-License-Identifier: GPL-3.0-or-later
/* Proves pathwright.h is plain C: links libpathwright, calls pw_call and frees what it returns. */
#include <stdio.h>
#include <string.h>

#include "pathwright.h"

static int lines = 0;

// Has the signature pw_set_log expects, which checks that the callback type can be used from C.
static void receive(int32_t level, const char* text) {
    (void)level;
    (void)text;
    ++lines;
}

// Wants a NULL answer and exactly the expected text, and tests for NULL before strcmp reads the
// error. Both strings are freed whatever the outcome.
static int expect_error(const char* command, const char* arguments, const char* expected) {
    char* error = NULL;
    char* answer = pw_call(command, arguments, &error);
    int ok = answer == NULL && error != NULL && strcmp(error, expected) == 0;
    if (!ok) fprintf(stderr, "%s: got %s\n", expected, error != NULL ? error : "(null)");
    rd_string_free(answer);
    rd_string_free(error);
    return ok;
}

int main(void) {
    uint8_t bytes[1] = {0};
    char* error = NULL;
    int ok = 1;
    pw_set_log(receive);
    ok &= expect_error("x", NULL, "no such call: x");
    ok &= expect_error(NULL, NULL, "no method given");
    // Arguments are parsed before the name is looked up, so the broken JSON is reported although
    // "x" is unknown too.
    ok &=
        expect_error("x", "[1,]", "the arguments are not JSON: trailing comma at line 1 column 4");
    if (pw_call_bytes("x", "{}", bytes, sizeof bytes, &error) != NULL || error == NULL) ok = 0;
    rd_string_free(error);
    rd_string_free(NULL);
    // The exit status carries the result to whatever runs the program.
    if (!ok) return 1;
    puts("pathwright.h works from C");
    return 0;
}
