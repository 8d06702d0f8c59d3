#pragma once

// Joins the attachment subsystem to the model: the kinds that take images,
// movies, cards and links, the proxy cell every attachment gets, and the
// services its cells use. The application and the tests that show
// attachments run it once before the first attachment is made; running it
// again changes nothing.
class CVAttachmentsSetUp {
public:
    static void install();
};
