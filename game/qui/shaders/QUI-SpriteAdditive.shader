// The interface kit's alternate sprite shader: the atlas page times the vertex colour, added to the
// screen (glows and highlights). No culling.
Shader "QUI/Sprite Additive" {
Properties {
	_MainTex ("Atlas Page", 2D) = "white" {}
}
SubShader {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
	Pass {
		Blend SrcAlpha One
		Cull Off Lighting Off ZWrite Off ZTest Always Fog { Mode Off }
		BindChannels { Bind "Color", color Bind "Vertex", vertex Bind "TexCoord", texcoord }
		SetTexture [_MainTex] { combine texture * primary }
	}
}
}
