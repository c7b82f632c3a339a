#pragma once
// Connects the article download's hand-over (connections) to the engine's part files and
// decoders and to the main window's folders, windows, plug-ins and dial-up status.

// Fills every entry of g_ArticleLinks that does not need the running engine; called once
// at start, before any connection downloads. The engine's queue is published when the
// engine has started (PublishArticleEngine).
void WireArticleLinks();
