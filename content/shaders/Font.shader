// Text: the font texture's alpha times the text colour, blended over the screen.
Shader "GUI/Text Shader" {
Properties {
	_MainTex ("Font Texture", 2D) = "white" {}
	_Color ("Text Color", Color) = (1,1,1,1)
}
SubShader {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
	Lighting Off Cull Off ZTest Always ZWrite Off Fog { Mode Off }
	Blend SrcAlpha OneMinusSrcAlpha
	BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord }
	Pass {
		Color [_Color]
		SetTexture [_MainTex] { combine primary, texture alpha * primary }
	}
}
}
