#pragma once

// Joins the image, movie and address-book kinds to the attachment cluster,
// so that reading, pasting and dropping make them. Called once at start-up
// (and by tests); calling again changes nothing.
void CVRegisterAttachmentKinds();
