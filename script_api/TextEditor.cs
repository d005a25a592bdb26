using System.Collections;

namespace ZentroEngine
{
    // The editing state of one text field: its text, a cursor and a selection anchor as character
    // indexes, the field's rectangle and style, and the operations that move, select, edit and copy.
    // The text fields keep one per control ID as a state object; here they take the text from the
    // on-screen keyboard, so only the state handling runs from them.
    public class TextEditor : IKeyboardControl
    {
        public enum DblClickSnapping : byte
        {
            WORDS = 0,
            PARAGRAPHS = 1,
        }

        private enum CharacterType
        {
            LetterLike = 0,
            Symbol = 1,
            Symbol2 = 2,
            WhiteSpace = 3,
        }

        private enum TextEditOp
        {
            MoveLeft, MoveRight, MoveUp, MoveDown, MoveLineStart, MoveLineEnd, MoveTextStart, MoveTextEnd,
            MovePageUp, MovePageDown, MoveGraphicalLineStart, MoveGraphicalLineEnd, MoveWordLeft, MoveWordRight,
            MoveParagraphForward, MoveParagraphBackward, MoveToStartOfNextWord, MoveToEndOfPreviousWord,
            SelectLeft, SelectRight, SelectUp, SelectDown, SelectTextStart, SelectTextEnd, SelectPageUp,
            SelectPageDown, ExpandSelectGraphicalLineStart, ExpandSelectGraphicalLineEnd, SelectGraphicalLineStart,
            SelectGraphicalLineEnd, SelectWordLeft, SelectWordRight, SelectToEndOfPreviousWord,
            SelectToStartOfNextWord, SelectParagraphBackward, SelectParagraphForward, Delete, Backspace,
            DeleteWordBack, DeleteWordForward, Cut, Copy, Paste, SelectAll, SelectNone,
        }

        public TouchScreenKeyboard keyboardOnScreen;
        public GUIContent content = new GUIContent();
        public GUIStyle style = GUIStyle.none;
        public int pos;
        public int selectPos;
        public int controlID;
        public Rect position;
        public bool multiline;
        public bool hasHorizontalCursorPos;
        public bool isPasswordField;
        public Vector2 scrollOffset = Vector2.zero;
        public Vector2 graphicalCursorPos;
        public Vector2 graphicalSelectCursorPos;
        internal string oldText;
        internal int oldPos;
        internal int oldSelectPos;
        private bool m_MouseDragSelectsWholeWords;
        private int m_DblClickInitPos;
        private DblClickSnapping m_DblClickSnap;
        private bool m_JustSelected;
        private int m_AltCursorPos = -1;
        private static Hashtable s_Keyactions;

        internal int altCursorPos { get { return m_AltCursorPos; } set { m_AltCursorPos = value; } }

        private string text { get { return content.text ?? ""; } set { content.text = value; } }
        private int Length { get { return text.Length; } }

        private void Collapse(int i) { pos = selectPos = i; }

        // --- State handling ---

        public void OnFocus()
        {
            if (multiline)
                Collapse(0);
            else
                SelectAll();
        }

        public void OnLostFocus()
        {
            scrollOffset = Vector2.zero;
        }

        public void SaveBackup()
        {
            oldText = content.text;
            oldPos = pos;
            oldSelectPos = selectPos;
        }

        public void Undo()
        {
            content.text = oldText;
            pos = oldPos;
            selectPos = oldSelectPos;
        }

        public void ClampPos()
        {
            int len = Length;
            pos = pos < 0 ? 0 : pos > len ? len : pos;
            selectPos = selectPos < 0 ? 0 : selectPos > len ? len : selectPos;
            if (m_AltCursorPos > len)
                m_AltCursorPos = len;
        }

        public void ClearCursorPos()
        {
            hasHorizontalCursorPos = false;
            m_AltCursorPos = -1;
        }

        public bool hasSelection { get { return pos != selectPos; } }

        public string SelectedText
        {
            get
            {
                int len = Length;
                if (pos > len) pos = len;
                if (selectPos > len) selectPos = len;
                if (pos == selectPos)
                    return "";
                int start = Mathf.Min(pos, selectPos);
                return text.Substring(start, Mathf.Max(pos, selectPos) - start);
            }
        }

        // --- Characters and words ---

        private static bool IsLetterLikeChar(char c)
        {
            return char.IsLetterOrDigit(c) || c == '\'';
        }

        private static CharacterType ClassifyChar(char c)
        {
            if (char.IsWhiteSpace(c))
                return CharacterType.WhiteSpace;
            if (char.IsLetterOrDigit(c) || c == '\'')
                return CharacterType.LetterLike;
            return CharacterType.Symbol;
        }

        private int FindNextSeparator(int p)
        {
            int len = Length;
            while (p < len && !IsLetterLikeChar(text[p]))
                ++p;
            while (p < len && IsLetterLikeChar(text[p]))
                ++p;
            return p;
        }

        private int FindPrevSeparator(int p)
        {
            --p;
            while (p > 0 && !IsLetterLikeChar(text[p]))
                --p;
            while (p >= 0 && IsLetterLikeChar(text[p]))
                --p;
            return p + 1;
        }

        public int FindStartOfNextWord(int p)
        {
            int len = Length;
            if (p >= len)
                return len;
            char c = text[p];
            CharacterType t = ClassifyChar(c);
            if (t != CharacterType.WhiteSpace)
            {
                ++p;
                while (p < len && ClassifyChar(text[p]) == t)
                    ++p;
            }
            else if (c == '\t' || c == '\n')
                return p + 1;
            if (p == len)
                return len;
            if (text[p] == ' ')
            {
                while (p < len && char.IsWhiteSpace(text[p]))
                    ++p;
                return p;
            }
            return p;
        }

        public int FindEndOfPreviousWord(int p)
        {
            if (p == 0)
                return p;
            --p;
            while (p > 0 && text[p] == ' ')
                --p;
            CharacterType t = ClassifyChar(text[p]);
            if (t != CharacterType.WhiteSpace)
                while (p > 0 && ClassifyChar(text[p - 1]) == t)
                    --p;
            return p;
        }

        private int FindEndOfClassification(int p, int dir)
        {
            int len = Length;
            if (p >= len || p < 0)
                return p;
            CharacterType t = ClassifyChar(text[p]);
            do
            {
                p += dir;
                if (p < 0)
                    return 0;
                if (p >= len)
                    return len;
            } while (ClassifyChar(text[p]) == t);
            return dir == 1 ? p : p + 1;
        }

        // --- Moving ---

        public void MoveLeft()
        {
            if (hasSelection)
                Collapse(Mathf.Min(pos, selectPos));
            else
                Collapse(pos > 0 ? pos - 1 : 0);
            ClearCursorPos();
        }

        public void MoveRight()
        {
            ClearCursorPos();
            if (hasSelection)
                Collapse(Mathf.Max(pos, selectPos));
            else
            {
                ++pos;
                ClampPos();
                Collapse(pos);
            }
        }

        public void MoveUp()
        {
            Collapse(Mathf.Max(pos, selectPos));
            GrabGraphicalCursorPos();
            graphicalCursorPos.y -= 1;
            Collapse(style.GetCursorStringIndex(position, content, graphicalCursorPos));
            if (pos <= 0)
                ClearCursorPos();
        }

        public void MoveDown()
        {
            Collapse(Mathf.Min(pos, selectPos));
            GrabGraphicalCursorPos();
            graphicalCursorPos.y += style.lineHeight + 5;
            Collapse(style.GetCursorStringIndex(position, content, graphicalCursorPos));
            if (pos == Length)
                ClearCursorPos();
        }

        public void MoveLineStart()
        {
            int p = Mathf.Min(pos, selectPos);
            while (p > 0 && text[p - 1] != '\n')
                --p;
            Collapse(p);
        }

        public void MoveLineEnd()
        {
            int p = Mathf.Max(pos, selectPos);
            int len = Length;
            while (p < len && text[p] != '\n')
                ++p;
            Collapse(p);
        }

        public void MoveGraphicalLineStart() { Collapse(GetGraphicalLineStart(Mathf.Min(pos, selectPos))); }
        public void MoveGraphicalLineEnd() { Collapse(GetGraphicalLineEnd(Mathf.Max(pos, selectPos))); }
        public void MoveTextStart() { Collapse(0); }
        public void MoveTextEnd() { Collapse(Length); }

        private int IndexOfNewLine(int from)
        {
            int i = text.IndexOf('\n', from);
            return i != -1 ? i : Length;
        }

        private int StartOfParagraphBefore(int from)
        {
            return text.LastIndexOf('\n', from) + 1;
        }

        public void MoveParagraphForward()
        {
            int p = Mathf.Max(pos, selectPos);
            if (p < Length)
                Collapse(IndexOfNewLine(p + 1));
        }

        public void MoveParagraphBackward()
        {
            int p = Mathf.Min(pos, selectPos);
            Collapse(p > 1 ? StartOfParagraphBefore(p - 2) : 0);
        }

        public void MoveWordRight()
        {
            Collapse(FindNextSeparator(Mathf.Max(pos, selectPos)));
            ClearCursorPos();
        }

        public void MoveWordLeft()
        {
            Collapse(FindPrevSeparator(Mathf.Min(pos, selectPos)));
        }

        public void MoveToStartOfNextWord()
        {
            ClearCursorPos();
            if (hasSelection)
                MoveRight();
            else
                Collapse(FindStartOfNextWord(pos));
        }

        public void MoveToEndOfPreviousWord()
        {
            ClearCursorPos();
            if (hasSelection)
                MoveLeft();
            else
                Collapse(FindEndOfPreviousWord(pos));
        }

        private int GetGraphicalLineStart(int p)
        {
            Vector2 point = style.GetCursorPixelPosition(position, content, p);
            point.x = 0;
            return style.GetCursorStringIndex(position, content, point);
        }

        private int GetGraphicalLineEnd(int p)
        {
            Vector2 point = style.GetCursorPixelPosition(position, content, p);
            point.x += 5000;
            return style.GetCursorStringIndex(position, content, point);
        }

        // --- Selecting ---

        public void SelectLeft()
        {
            if (m_JustSelected && pos > selectPos)
                Swap();
            m_JustSelected = false;
            pos = pos > 0 ? pos - 1 : 0;
        }

        public void SelectRight()
        {
            if (m_JustSelected && pos < selectPos)
                Swap();
            m_JustSelected = false;
            pos = pos < Length ? pos + 1 : Length;
        }

        private void Swap()
        {
            int t = pos;
            pos = selectPos;
            selectPos = t;
        }

        public void SelectUp()
        {
            GrabGraphicalCursorPos();
            graphicalCursorPos.y -= 1;
            pos = style.GetCursorStringIndex(position, content, graphicalCursorPos);
        }

        public void SelectDown()
        {
            GrabGraphicalCursorPos();
            graphicalCursorPos.y += style.lineHeight + 5;
            pos = style.GetCursorStringIndex(position, content, graphicalCursorPos);
        }

        public void SelectTextStart() { pos = 0; }
        public void SelectTextEnd() { pos = Length; }

        public void SelectGraphicalLineStart()
        {
            ClearCursorPos();
            pos = GetGraphicalLineStart(pos);
        }

        public void SelectGraphicalLineEnd()
        {
            ClearCursorPos();
            pos = GetGraphicalLineEnd(pos);
        }

        public void ExpandSelectGraphicalLineStart()
        {
            ClearCursorPos();
            if (pos < selectPos)
                pos = GetGraphicalLineStart(pos);
            else
            {
                int old = pos;
                pos = GetGraphicalLineStart(selectPos);
                selectPos = old;
            }
        }

        public void ExpandSelectGraphicalLineEnd()
        {
            ClearCursorPos();
            if (pos > selectPos)
                pos = GetGraphicalLineEnd(pos);
            else
            {
                int old = pos;
                pos = GetGraphicalLineEnd(selectPos);
                selectPos = old;
            }
        }

        public void SelectToStartOfNextWord()
        {
            ClearCursorPos();
            pos = FindStartOfNextWord(pos);
        }

        public void SelectToEndOfPreviousWord()
        {
            ClearCursorPos();
            pos = FindEndOfPreviousWord(pos);
        }

        public void SelectWordRight()
        {
            ClearCursorPos();
            int anchor = selectPos;
            bool before = pos < anchor;
            selectPos = pos;
            MoveWordRight();
            selectPos = anchor;
            if (before)
                pos = Mathf.Min(pos, anchor);
        }

        public void SelectWordLeft()
        {
            ClearCursorPos();
            int anchor = selectPos;
            bool after = pos > anchor;
            selectPos = pos;
            MoveWordLeft();
            selectPos = anchor;
            if (after)
                pos = Mathf.Max(pos, anchor);
        }

        public void SelectParagraphForward()
        {
            ClearCursorPos();
            bool before = pos < selectPos;
            if (pos < Length)
            {
                pos = IndexOfNewLine(pos + 1);
                if (before && pos > selectPos)
                    pos = selectPos;
            }
        }

        public void SelectParagraphBackward()
        {
            ClearCursorPos();
            bool after = pos > selectPos;
            if (pos > 1)
            {
                pos = StartOfParagraphBefore(pos - 2);
                if (after && pos < selectPos)
                    pos = selectPos;
            }
            else
                Collapse(0);
        }

        public void SelectAll()
        {
            pos = 0;
            selectPos = Length;
            ClearCursorPos();
        }

        public void SelectNone()
        {
            selectPos = pos;
            ClearCursorPos();
        }

        public void SelectCurrentWord()
        {
            ClearCursorPos();
            selectPos = pos;
            int len = Length;
            if (len == 0)
                return;
            if (pos >= len)
                pos = len - 1;
            if (selectPos >= len)
                selectPos--;
            if (pos < selectPos)
            {
                pos = FindEndOfClassification(pos, -1);
                selectPos = FindEndOfClassification(selectPos, 1);
            }
            else
            {
                pos = FindEndOfClassification(pos, 1);
                selectPos = FindEndOfClassification(selectPos, -1);
            }
            m_JustSelected = true;
        }

        public void SelectCurrentParagraph()
        {
            ClearCursorPos();
            int len = Length;
            if (pos < len)
            {
                int i = text.IndexOf('\n', pos);
                pos = i != -1 ? i + 1 : len;
            }
            if (selectPos != 0)
                selectPos = text.LastIndexOf('\n', selectPos - 1) + 1;
        }

        // --- Editing ---

        public bool DeleteSelection()
        {
            int len = Length;
            if (pos > len) pos = len;
            if (selectPos > len) selectPos = len;
            if (pos == selectPos)
                return false;
            int start = Mathf.Min(pos, selectPos);
            text = text.Remove(start, Mathf.Max(pos, selectPos) - start);
            Collapse(start);
            ClearCursorPos();
            return true;
        }

        public void ReplaceSelection(string replace)
        {
            DeleteSelection();
            text = text.Insert(pos, replace);
            Collapse(pos + replace.Length);
            ClearCursorPos();
        }

        public void Insert(char c)
        {
            ReplaceSelection(c.ToString());
        }

        public bool Delete()
        {
            if (hasSelection)
                return DeleteSelection();
            if (pos < Length)
            {
                text = text.Remove(pos, 1);
                return true;
            }
            return false;
        }

        public bool Backspace()
        {
            if (hasSelection)
                return DeleteSelection();
            if (pos > 0)
            {
                text = text.Remove(pos - 1, 1);
                Collapse(pos - 1);
                ClearCursorPos();
                return true;
            }
            return false;
        }

        public bool DeleteWordBack()
        {
            if (hasSelection)
                return DeleteSelection();
            int p = FindEndOfPreviousWord(pos);
            if (p == pos)
                return false;
            text = text.Remove(p, pos - p);
            Collapse(p);
            return true;
        }

        public bool DeleteWordForward()
        {
            if (hasSelection)
                return DeleteSelection();
            if (pos >= Length)
                return false;
            text = text.Remove(pos, FindStartOfNextWord(pos) - pos);
            return true;
        }

        public void MoveSelectionToAltCursor()
        {
            if (m_AltCursorPos == -1)
                return;
            int alt = m_AltCursorPos;
            string moving = SelectedText;
            text = text.Insert(alt, moving);
            if (alt < pos)
            {
                pos += moving.Length;
                selectPos += moving.Length;
            }
            DeleteSelection();
            Collapse(alt);
            ClearCursorPos();
        }

        // --- The copy buffer ---

        public void Copy()
        {
            if (selectPos == pos || isPasswordField)
                return;
            GUIUtility.systemCopyBuffer = SelectedText;
        }

        public bool Cut()
        {
            if (isPasswordField)
                return false;
            Copy();
            return DeleteSelection();
        }

        public bool CanPaste()
        {
            return !string.IsNullOrEmpty(GUIUtility.systemCopyBuffer);
        }

        public bool Paste()
        {
            string buffer = GUIUtility.systemCopyBuffer;
            if (string.IsNullOrEmpty(buffer))
                return false;
            ReplaceSelection(buffer);
            return true;
        }

        // --- Graphical positions ---

        private void GrabGraphicalCursorPos()
        {
            if (hasHorizontalCursorPos)
                return;
            graphicalCursorPos = style.GetCursorPixelPosition(position, content, pos);
            graphicalSelectCursorPos = style.GetCursorPixelPosition(position, content, selectPos);
            hasHorizontalCursorPos = false;
        }

        // --- Keyboard ---

        private static void MapKey(string key, TextEditOp action)
        {
            s_Keyactions[Event.KeyboardEvent(key)] = action;
        }

        private static void InitKeyActions()
        {
            if (s_Keyactions != null)
                return;
            s_Keyactions = new Hashtable();
            MapKey("left", TextEditOp.MoveLeft);
            MapKey("right", TextEditOp.MoveRight);
            MapKey("up", TextEditOp.MoveUp);
            MapKey("down", TextEditOp.MoveDown);
            MapKey("#left", TextEditOp.SelectLeft);
            MapKey("#right", TextEditOp.SelectRight);
            MapKey("#up", TextEditOp.SelectUp);
            MapKey("#down", TextEditOp.SelectDown);
            MapKey("delete", TextEditOp.Delete);
            MapKey("backspace", TextEditOp.Backspace);
            MapKey("#backspace", TextEditOp.Backspace);
            int platform = Application.platform;
            if (platform != 2 && platform != 5 && platform != 7)
            {
                MapKey("home", TextEditOp.MoveGraphicalLineStart);
                MapKey("end", TextEditOp.MoveGraphicalLineEnd);
                MapKey("&left", TextEditOp.MoveWordLeft);
                MapKey("&right", TextEditOp.MoveWordRight);
                MapKey("&up", TextEditOp.MoveParagraphBackward);
                MapKey("&down", TextEditOp.MoveParagraphForward);
                MapKey("%left", TextEditOp.MoveGraphicalLineStart);
                MapKey("%right", TextEditOp.MoveGraphicalLineEnd);
                MapKey("%up", TextEditOp.MoveTextStart);
                MapKey("%down", TextEditOp.MoveTextEnd);
                MapKey("#home", TextEditOp.SelectTextStart);
                MapKey("#end", TextEditOp.SelectTextEnd);
                MapKey("#%left", TextEditOp.ExpandSelectGraphicalLineStart);
                MapKey("#%right", TextEditOp.ExpandSelectGraphicalLineEnd);
                MapKey("#%up", TextEditOp.SelectParagraphBackward);
                MapKey("#%down", TextEditOp.SelectParagraphForward);
                MapKey("#&left", TextEditOp.SelectWordLeft);
                MapKey("#&right", TextEditOp.SelectWordRight);
                MapKey("#&up", TextEditOp.SelectParagraphBackward);
                MapKey("#&down", TextEditOp.SelectParagraphForward);
                MapKey("#^left", TextEditOp.ExpandSelectGraphicalLineStart);
                MapKey("#^right", TextEditOp.ExpandSelectGraphicalLineEnd);
                MapKey("#^up", TextEditOp.SelectTextStart);
                MapKey("#^down", TextEditOp.SelectTextEnd);
                MapKey("%a", TextEditOp.SelectAll);
                MapKey("%x", TextEditOp.Cut);
                MapKey("%c", TextEditOp.Copy);
                MapKey("%v", TextEditOp.Paste);
                MapKey("^d", TextEditOp.Delete);
                MapKey("^h", TextEditOp.Backspace);
                MapKey("^b", TextEditOp.MoveLeft);
                MapKey("^f", TextEditOp.MoveRight);
                MapKey("^a", TextEditOp.MoveLineStart);
                MapKey("^e", TextEditOp.MoveLineEnd);
                MapKey("&delete", TextEditOp.DeleteWordForward);
                MapKey("&backspace", TextEditOp.DeleteWordBack);
            }
            else
            {
                MapKey("home", TextEditOp.MoveGraphicalLineStart);
                MapKey("end", TextEditOp.MoveGraphicalLineEnd);
                MapKey("^left", TextEditOp.MoveWordLeft);
                MapKey("^right", TextEditOp.MoveWordRight);
                MapKey("^up", TextEditOp.MoveParagraphBackward);
                MapKey("^down", TextEditOp.MoveParagraphForward);
                MapKey("&left", TextEditOp.MoveToEndOfPreviousWord);
                MapKey("&right", TextEditOp.MoveToStartOfNextWord);
                MapKey("&up", TextEditOp.MoveParagraphBackward);
                MapKey("&down", TextEditOp.MoveParagraphForward);
                MapKey("#&left", TextEditOp.SelectToEndOfPreviousWord);
                MapKey("#&right", TextEditOp.SelectToStartOfNextWord);
                MapKey("#^up", TextEditOp.SelectParagraphBackward);
                MapKey("#^down", TextEditOp.SelectParagraphForward);
                MapKey("#home", TextEditOp.SelectGraphicalLineStart);
                MapKey("#end", TextEditOp.SelectGraphicalLineEnd);
                MapKey("^delete", TextEditOp.DeleteWordForward);
                MapKey("^backspace", TextEditOp.DeleteWordBack);
                MapKey("^a", TextEditOp.SelectAll);
                MapKey("^x", TextEditOp.Cut);
                MapKey("^c", TextEditOp.Copy);
                MapKey("^v", TextEditOp.Paste);
                MapKey("#delete", TextEditOp.Cut);
                MapKey("^insert", TextEditOp.Copy);
                MapKey("#insert", TextEditOp.Paste);
            }
        }

        public bool HandleKeyEvent(Event e)
        {
            InitKeyActions();
            EventModifiers saved = e.modifiers;
            e.modifiers &= ~(EventModifiers)32;
            try
            {
                object op = s_Keyactions[e];
                if (op == null)
                    return false;
                PerformOperation((TextEditOp)op);
                return true;
            }
            finally
            {
                e.modifiers = saved;
            }
        }

        private bool PerformOperation(TextEditOp operation)
        {
            switch (operation)
            {
                case TextEditOp.MoveLeft: MoveLeft(); break;
                case TextEditOp.MoveRight: MoveRight(); break;
                case TextEditOp.MoveUp: MoveUp(); break;
                case TextEditOp.MoveDown: MoveDown(); break;
                case TextEditOp.MoveLineStart: MoveLineStart(); break;
                case TextEditOp.MoveLineEnd: MoveLineEnd(); break;
                case TextEditOp.MoveTextStart: MoveTextStart(); break;
                case TextEditOp.MoveTextEnd: MoveTextEnd(); break;
                case TextEditOp.MoveGraphicalLineStart: MoveGraphicalLineStart(); break;
                case TextEditOp.MoveGraphicalLineEnd: MoveGraphicalLineEnd(); break;
                case TextEditOp.MoveWordLeft: MoveWordLeft(); break;
                case TextEditOp.MoveWordRight: MoveWordRight(); break;
                case TextEditOp.MoveParagraphForward: MoveParagraphForward(); break;
                case TextEditOp.MoveParagraphBackward: MoveParagraphBackward(); break;
                case TextEditOp.MoveToStartOfNextWord: MoveToStartOfNextWord(); break;
                case TextEditOp.MoveToEndOfPreviousWord: MoveToEndOfPreviousWord(); break;
                case TextEditOp.SelectLeft: SelectLeft(); break;
                case TextEditOp.SelectRight: SelectRight(); break;
                case TextEditOp.SelectUp: SelectUp(); break;
                case TextEditOp.SelectDown: SelectDown(); break;
                case TextEditOp.SelectTextStart: SelectTextStart(); break;
                case TextEditOp.SelectTextEnd: SelectTextEnd(); break;
                case TextEditOp.ExpandSelectGraphicalLineStart: ExpandSelectGraphicalLineStart(); break;
                case TextEditOp.ExpandSelectGraphicalLineEnd: ExpandSelectGraphicalLineEnd(); break;
                case TextEditOp.SelectGraphicalLineStart: SelectGraphicalLineStart(); break;
                case TextEditOp.SelectGraphicalLineEnd: SelectGraphicalLineEnd(); break;
                case TextEditOp.SelectWordLeft: SelectWordLeft(); break;
                case TextEditOp.SelectWordRight: SelectWordRight(); break;
                case TextEditOp.SelectToEndOfPreviousWord: SelectToEndOfPreviousWord(); break;
                case TextEditOp.SelectToStartOfNextWord: SelectToStartOfNextWord(); break;
                case TextEditOp.SelectParagraphBackward: SelectParagraphBackward(); break;
                case TextEditOp.SelectParagraphForward: SelectParagraphForward(); break;
                case TextEditOp.Delete: return Delete();
                case TextEditOp.Backspace: return Backspace();
                case TextEditOp.DeleteWordBack: return DeleteWordBack();
                case TextEditOp.DeleteWordForward: return DeleteWordForward();
                case TextEditOp.Cut: return Cut();
                case TextEditOp.Copy: Copy(); break;
                case TextEditOp.Paste: return Paste();
                case TextEditOp.SelectAll: SelectAll(); break;
                case TextEditOp.SelectNone: SelectNone(); break;
                default:
                    Debug.Log("Unimplemented text edit operation: " + operation);
                    break;
            }
            return false;
        }

        // --- The mouse ---

        private int IndexAt(Vector2 point)
        {
            return style.GetCursorStringIndex(position, content, point + scrollOffset);
        }

        public void MoveCursorToPosition(Vector2 cursorPosition)
        {
            selectPos = IndexAt(cursorPosition);
            Event e = Event.current;
            if (e == null || !e.shift)
                pos = selectPos;
            ClampPos();
        }

        public void MoveAltCursorToPosition(Vector2 cursorPosition)
        {
            m_AltCursorPos = IndexAt(cursorPosition);
            ClampPos();
        }

        public bool IsOverSelection(Vector2 cursorPosition)
        {
            int p = IndexAt(cursorPosition);
            return p > Mathf.Min(pos, selectPos) && p < Mathf.Max(pos, selectPos);
        }

        public void MouseDragSelectsWholeWords(bool on)
        {
            m_MouseDragSelectsWholeWords = on;
            m_DblClickInitPos = pos;
        }

        public void DblClickSnap(DblClickSnapping snapping)
        {
            m_DblClickSnap = snapping;
        }

        private static int Clamp(int i, int len)
        {
            return i < 0 ? 0 : i > len ? len : i;
        }

        public void SelectToPosition(Vector2 cursorPosition)
        {
            if (!m_MouseDragSelectsWholeWords)
            {
                pos = IndexAt(cursorPosition);
                return;
            }
            int p = IndexAt(cursorPosition);
            int init = m_DblClickInitPos;
            int len = Length;
            if (m_DblClickSnap == DblClickSnapping.WORDS)
            {
                if (len == 0)
                {
                    Collapse(0);
                    return;
                }
                if (p < init)
                {
                    pos = FindEndOfClassification(p, -1);
                    // The word first selected stays selected: its end is the anchor.
                    selectPos = FindEndOfClassification(init, 1);
                }
                else
                {
                    if (p >= len)
                        p = len - 1;
                    pos = FindEndOfClassification(p, 1);
                    selectPos = init > 0 ? FindEndOfClassification(init - 1, -1) : 0;
                }
            }
            else if (p < init)
            {
                pos = p > 1 ? StartOfParagraphBefore(p - 2) : 0;
                // The anchor is the end of the paragraph first selected: the line feed at or before
                // the first position, or, without one, where that paragraph ends.
                int anchor = init < len ? text.LastIndexOf('\n', init) : -1;
                selectPos = anchor != -1 ? anchor : (init < len ? IndexOfNewLine(init) : len);
            }
            else
            {
                int next = p < len ? text.IndexOf('\n', p + 1 < len ? p + 1 : len) : -1;
                pos = next != -1 ? next + 1 : len;
                selectPos = init > 1 ? StartOfParagraphBefore(init - 2) : 0;
            }
            pos = Clamp(pos, len);
            selectPos = Clamp(selectPos, len);
        }

        // --- Drawing ---

        public void DrawCursor(string shown)
        {
            string remembered = content.text;
            string composition = Input.compositionString;
            int cursor = pos;
            if (!string.IsNullOrEmpty(composition))
            {
                int len = Length;
                content.text = text.Substring(0, Clamp(pos, len)) + composition + text.Substring(Clamp(selectPos, len));
            }
            else
                content.text = shown;
            graphicalCursorPos = style.GetCursorPixelPosition(new Rect(0, 0, position.width, position.height), content, cursor);
            float lineHeight = style.lineHeight;
            Input.compositionCursorPos = graphicalCursorPos + new Vector2(position.x, position.y + lineHeight);
            Rect r = style.padding.Remove(position);
            Vector2 size = style.CalcSize(content);
            RectOffset padding = style.padding;
            if (size.x < r.width)
                scrollOffset.x = 0;
            else
            {
                if (graphicalCursorPos.x + 1 > scrollOffset.x + r.width)
                    scrollOffset.x = graphicalCursorPos.x - r.width;
                if (graphicalCursorPos.x < scrollOffset.x + padding.left)
                    scrollOffset.x = graphicalCursorPos.x - padding.left;
            }
            if (size.y < r.height)
                scrollOffset.y = 0;
            else
            {
                if (graphicalCursorPos.y + lineHeight > scrollOffset.y + r.height + padding.top)
                    scrollOffset.y = graphicalCursorPos.y - r.height - padding.top + lineHeight;
                if (graphicalCursorPos.y < scrollOffset.y + padding.top)
                    scrollOffset.y = graphicalCursorPos.y - padding.top;
            }
            if (scrollOffset.y > 0 && size.y - scrollOffset.y < r.height)
                scrollOffset.y = size.y - r.height - padding.top - padding.bottom;
            if (scrollOffset.y < 0)
                scrollOffset.y = 0;
            style.contentOffset = -scrollOffset;
            style.m_ClipOffset = scrollOffset;
            if (!string.IsNullOrEmpty(composition))
                style.DrawWithTextSelection(position, content, controlID, pos, pos + composition.Length, true);
            else
                style.DrawWithTextSelection(position, content, controlID, pos, selectPos);
            if (m_AltCursorPos != -1)
                style.DrawCursor(position, content, controlID, m_AltCursorPos);
            style.contentOffset = Vector2.zero;
            style.m_ClipOffset = Vector2.zero;
            content.text = remembered;
        }
    }
}
