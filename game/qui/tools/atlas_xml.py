"""The page descriptions of a QUI atlas file: one <PageInfo> with its texture's name and the frames
placed on it, each frame's name and its rectangle in the page's pixels."""


def pages_xml(element, texture, placed):
    lines = ["  <%s>" % element, "    <PageInfo>", "      <textureName>%s</textureName>" % texture, "      <frames>"]
    for name, (x, y, w, h) in placed.items():
        lines += ["        <FrameInfo>", "          <name>%s</name>" % name, "          <x>%d</x>" % x,
                  "          <y>%d</y>" % y, "          <width>%d</width>" % w, "          <height>%d</height>" % h,
                  "        </FrameInfo>"]
    lines += ["      </frames>", "    </PageInfo>", "  </%s>" % element]
    return lines
